#pragma once

#include "transport/handleroutcome.h"

namespace OXTServer {

// The areas' handlers return the outcome the dispatcher's frame forwards by.
using OXTCore::SHandlerOutcome;

} // namespace OXTServer
