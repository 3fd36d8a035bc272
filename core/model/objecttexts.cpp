/*
 * Measures texts at two levels, a recursive walk through one variant's lists and a walk over an
 * object graph that asks each property's longestText, both keeping a running maximum.
 */
#include "objecttexts.h"

#include <QStringList>

#include "jsongraph.h"
#include "object.h"

namespace OXTCore {

int longestTextOfVariant(const QVariant &value)
{
    switch (value.userType()) {
    case QMetaType::QString:
        return value.toString().size();
    case QMetaType::QStringList: {
        int longest = 0;
        for (const QString &text : value.toStringList())
            longest = qMax(longest, text.size());
        return longest;
    }
    case QMetaType::QVariantList: {
        int longest = 0;
        // Lists may nest: ("ab", ("abcde")) gives 5.
        for (const QVariant &element : value.toList())
            longest = qMax(longest, longestTextOfVariant(element));
        return longest;
    }
    default:
        return 0;
    }
}

int longestTextOf(const COXTObject *root)
{
    int longest = 0;
    visitObjectGraph(root, [&longest](const COXTObject *object) {
        int steps = 0;
        // Inherited properties sit in the base records, so the chain is climbed; the step cap ends
        // one that loops.
        for (const SClassInfo *cls = object->classInfo(); cls && steps < 256; cls = cls->baseClassInfo(), ++steps) {
            for (const SPropertyInfo *property : cls->properties) {
                // Calling an empty std::function would throw.
                if (property->longestText)
                    longest = qMax(longest, property->longestText(object));
            }
        }
    });
    return longest;
}

} // namespace OXTCore
