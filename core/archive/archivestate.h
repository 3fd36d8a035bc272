#pragma once

// The archive-state classes are persistent model objects: they live in
// model/archivestate.h. Kept for the service's dispatcher until its includes
// name the model header.
#include "model/archivestate.h"
