#include "properties.h"

namespace OXTCore {

// The records of the fields of the common types, made here once rather than
// in every file that registers such a field.
#define OXT_DEFINE_FIELD_PROPERTY(T)                                                                         \
    template SPropertyInfo *makeFieldProperty<T>(const char *, int, T COXTObject::*, EChange, EOwnership);
OXT_FIELD_PROPERTY_TYPES(OXT_DEFINE_FIELD_PROPERTY)
#undef OXT_DEFINE_FIELD_PROPERTY

} // namespace OXTCore
