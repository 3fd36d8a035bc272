#pragma once

namespace OXTCore {

// While it lives, persistent objects created on this thread get a GUID that
// is unique in the process without a random draw, and stay out of the object
// registry. For objects that nothing looks up by GUID and that are made by the
// hundred thousand: archive blocks decoded from stored rows or from an
// instrument's archive.
class SUnregisteredCreationScope
{
public:
    SUnregisteredCreationScope();
    ~SUnregisteredCreationScope();
    SUnregisteredCreationScope(const SUnregisteredCreationScope &) = delete;
    SUnregisteredCreationScope &operator=(const SUnregisteredCreationScope &) = delete;

private:
    bool m_previous;
};

} // namespace OXTCore
