/*
 * Gives the tests one class with properties of many value, pointer and container types, and a
 * derived class that adds a string. Each createClassInfo ties the fields to names, numeric ids and
 * a change flag, and marks pointers that are not owned. Registration must come before anything
 * that relies on this class information, including the destructor's clean-up of owned properties.
 * The after-read hook logs node names to a shared list, from which a test can tell the order of
 * the calls.
 */
#pragma once

// Small persistent classes that the object-model tests write and read.

#include "model/properties.h"

#include <QStringList>

namespace OXTTest {

using namespace OXTCore;

// One list serves the whole program and is not emptied here, so a test that compares the order
// should clear it first.
inline QStringList &afterDeserializeOrder()
{
    static QStringList order;
    return order;
}

class TNode : public COXTObject
{
    OXT_OBJECT(TNode, 201, 1)

public:
    // ClassID is TNode's own even when a TLeaf is destroyed, as the TLeaf part is already gone by
    // then. The ownership noted beside the fields has to agree with the EOwnership flags given at
    // registration.
    ~TNode() override { deleteOwnedProperties(ClassID); }
    void afterDeserialize() override { afterDeserializeOrder().append(name); }

    QString name;
    quint32 u32 = 0;
    quint64 u64 = 0;
    qint16 s16 = 0;
    quint8 u8 = 0;
    double real = 0;
    bool flag = false;
    QUuid id;
    QDate date;
    QDateTime stamp;
    QColor colour;
    QPoint point;
    QPointF pointF;
    QByteArray bytes;
    QVariant variant;
    TNode *child = nullptr;          // owned
    TNode *link = nullptr;           // not owned
    TNode *link2 = nullptr;          // not owned
    QList<TNode *> children;         // owned
    QMap<QUuid, TNode *> byGuid;     // owned
    QMap<QUuid, TNode *> linksByGuid;  // not owned
    QMap<int, bool> access;
    QList<QString> texts;
};

// The last macro argument, 201, is TNode's class id and names the base.
class TLeaf : public TNode
{
    OXT_OBJECT(TLeaf, 202, 201)

public:
    QString extra;
};

inline void TNode::createClassInfo()
{
    SClassInfo *info = newClassInfo<TNode>("TNode");
    addProperty(info, "Name", 24, &TNode::name, EChange::Yes);
    addProperty(info, "U32", 28, &TNode::u32, EChange::Yes);
    addProperty(info, "U64", 32, &TNode::u64, EChange::Yes);
    addProperty(info, "S16", 36, &TNode::s16, EChange::Yes);
    addProperty(info, "U8", 38, &TNode::u8, EChange::Yes);
    addProperty(info, "Real", 40, &TNode::real, EChange::Yes);
    addProperty(info, "Flag", 44, &TNode::flag, EChange::Yes);
    addProperty(info, "Id", 48, &TNode::id, EChange::Yes);
    addProperty(info, "Date", 52, &TNode::date, EChange::No);
    addProperty(info, "Stamp", 56, &TNode::stamp, EChange::Yes);
    addProperty(info, "Colour", 60, &TNode::colour, EChange::No);
    addProperty(info, "Point", 64, &TNode::point, EChange::No);
    addProperty(info, "PointF", 68, &TNode::pointF, EChange::Yes);
    addProperty(info, "Bytes", 72, &TNode::bytes, EChange::No);
    addProperty(info, "Variant", 76, &TNode::variant, EChange::No);
    addProperty(info, "Child", 80, &TNode::child, EChange::No);
    // Shared keeps the target out of the owned properties; without it a node reachable as both
    // child and link could be deleted twice.
    addProperty(info, "Link", 84, &TNode::link, EChange::No, EOwnership::Shared);
    addProperty(info, "Link2", 86, &TNode::link2, EChange::No, EOwnership::Shared);
    addProperty(info, "Children", 88, &TNode::children, EChange::No);
    addProperty(info, "ByGuid", 92, &TNode::byGuid, EChange::No);
    addProperty(info, "Access", 96, &TNode::access, EChange::No);
    addProperty(info, "Texts", 100, &TNode::texts, EChange::No);
    addProperty(info, "LinksByGuid", 104, &TNode::linksByGuid, EChange::No, EOwnership::Shared);
    registerClassInfo(info);
}

inline void TLeaf::createClassInfo()
{
    SClassInfo *info = newClassInfo<TLeaf>("TLeaf");
    // Id 24 is also used by TNode's Name, so a property id identifies a field only together with
    // its class.
    addProperty(info, "Extra", 24, &TLeaf::extra, EChange::Yes);
    registerClassInfo(info);
}

// The base goes first, since TLeaf refers to TNode by its id.
inline void registerTestClasses()
{
    TNode::createClassInfo();
    TLeaf::createClassInfo();
}

} // namespace OXTTest
