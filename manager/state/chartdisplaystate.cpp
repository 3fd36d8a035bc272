/*
 * Keeps the layout and drawing settings of a device's chart windows as a tree of owned objects: a
 * holder has chart and splitter states, and a chart state has its curves' settings by title. Each
 * class lists its stored fields in createClassInfo; two fields with an unusual key or JSON form go
 * through makeCodecProperty and a codec of their own. Once a document is read, afterDeserialize
 * repairs missing or out-of-range values. The isDefault functions compare a holder with what
 * createDefault builds, so a change to one calls for the same change in the other.
 */
#include "chartdisplaystate.h"

#include "model/properties.h"

namespace OXTGui {

using namespace OXTCore;

namespace {

// The grid-size key as the stored files spell it: a replacement character in
// place of the leading "C". Files written so far use this key, so it stays.
QString chartsTableSizeKey()
{
    return QString(QChar(0xFFFD)) + QStringLiteral("hartsTableSize");
}

// The chart's curves: [{"Key": title, "Value": reference}] in title order.
// Unlike the generic map form, a key that is not a text still gives an entry
// (under the empty title).
struct SChannelStateMapCodec
{
    using Map = QMap<QString, COXTFrontDisplayChannelState *>;

    // Writing follows the generic map codec unchanged; the special handling is needed in read
    // alone.
    static QJsonValue write(SJsonWriteContext &ctx, const Map &map)
    {
        return SJsonCodec<Map>::write(ctx, map);
    }

    // Fails only when the JSON is not an array. A faulty entry does not stop the others: it is
    // skipped, or kept with whatever could be read of it.
    static bool read(SJsonReadContext &ctx, const QJsonValue &json, Map &map)
    {
        if (!json.isArray())
            return false;
        for (const QJsonValue &item : json.toArray()) {
            // An item that is not an object turns into an empty one here, so the test for the two
            // keys skips it as well.
            const QJsonObject pair = item.toObject();
            if (!pair.contains(QLatin1String("Key")) || !pair.contains(QLatin1String("Value")))
                continue;
            const QJsonValue key = pair.value(QLatin1String("Key"));
            const QString title = key.isString() ? key.toString() : QString();
            // The result of the inner read is not checked. A value that leaves this pointer unset
            // is still stored, as null under its title, so users of the map have to expect null
            // states.
            COXTFrontDisplayChannelState *state = nullptr;
            SJsonCodec<COXTFrontDisplayChannelState *>::read(ctx, pair.value(QLatin1String("Value")), state,
                                                             EOwnership::Owned);
            insertReplacing(map, title, state);
        }
        return true;
    }

    // QMap::insert overwrites a pointer without freeing what it pointed to, so the earlier state
    // is deleted first. When two entries share a title, the later one wins. Inserting the same
    // state again must not delete it, hence the comparison.
    static void insertReplacing(Map &map, const QString &title, COXTFrontDisplayChannelState *state)
    {
        COXTFrontDisplayChannelState *previous = map.value(title, nullptr);
        if (previous != state)
            delete previous;
        map.insert(title, state);
    }
};

// Gives the QPoint codec the three-argument read that makeCodecProperty calls. A point owns no
// object, so the ownership argument is fixed to Shared.
struct SPointCodec
{
    static QJsonValue write(SJsonWriteContext &ctx, const QPoint &point) { return SJsonCodec<QPoint>::write(ctx, point); }
    static bool read(SJsonReadContext &ctx, const QJsonValue &json, QPoint &point)
    {
        return SJsonCodec<QPoint>::read(ctx, json, point, EOwnership::Shared);
    }
};

// A codec property's value as it was, for a snapshot of the graph: written
// later as the codec writes it, its references followed like the field's.
template <class Codec, class T>
struct SCodecFieldCopy final : SJsonFieldCopy
{
    // Copies the field by value. For the curve map this copies the title and pointer pairs, not
    // the channel states behind them, which is why references() has to report those.
    SCodecFieldCopy(const QString *key, const T &field)
        : name(key)
        , value(field)
    {
    }
    // Uses the copied value, so a later assignment to the object's field does not change what is
    // written.
    void write(SJsonWriteContext &ctx, QJsonObject &entry) const override
    {
        entry.insert(*name, Codec::write(ctx, value));
    }
    // Does nothing for a type without a reference walker; the walker is then not even compiled for
    // it.
    void references(const Visit &visit) const override
    {
        if constexpr (SReferenceWalker<T>::walks)
            SReferenceWalker<T>::walk(value, visit);
    }
    // Borrowed, not copied: it points at the name captured by the property's copy function, so the
    // property has to outlive this copy.
    const QString *name;
    T value;
};

// A property with its own key text and JSON form. The field is replaced only
// when the document holds a value of the right form; what an owning field
// held before is freed then.
template <class Codec, class C, class T>
SPropertyInfo *makeCodecProperty(const QString &name, int propertyId, T C::*member)
{
    // The caller takes over the new property and hands it to a class info. The functions below
    // cast the object to C without a check, so the property may be used only with objects of C or
    // of a class derived from it.
    auto *property = new SPropertyInfo;
    property->name = name;
    property->propertyId = propertyId;
    property->writer = [name, member](SJsonWriteContext &ctx, QJsonObject &entry, const COXTObject *object) {
        entry.insert(name, Codec::write(ctx, static_cast<const C *>(object)->*member));
    };
    // A key absent from the document leaves the field as the constructor set it, so a missing
    // entry means the default and not an error.
    property->reader = [name, member](SJsonReadContext &ctx, const QJsonObject &entry, COXTObject *object) {
        const auto it = entry.constFind(name);
        if (it == entry.constEnd())
            return;
        // Reads into a local value first, so a failed read leaves the field untouched; whatever
        // was read up to the failure is freed before returning.
        T value{};
        if (!Codec::read(ctx, it.value(), value)) {
            SOwnedDeleter<T>::free(value);
            return;
        }
        T &field = static_cast<C *>(object)->*member;
        SOwnedDeleter<T>::free(field);
        field = value;
    };
    // Set only for field types that own objects, with the same freeing rule the reader applies to
    // a replaced value.
    if constexpr (SOwnedDeleter<T>::owns)
        property->deleter = [member](COXTObject *object) { SOwnedDeleter<T>::free(static_cast<C *>(object)->*member); };
    // Without these a snapshot would keep the written value alone and miss
    // the objects it refers to.
    if constexpr (SReferenceWalker<T>::walks) {
        property->references = [member](const COXTObject *object, const SPropertyInfo::Visit &visit) {
            SReferenceWalker<T>::walk(static_cast<const C *>(object)->*member, visit);
        };
    }
    property->copy = [name, member](const COXTObject *object, std::pmr::memory_resource &arena) {
        return placeFieldCopy<SCodecFieldCopy<Codec, T>>(arena, &name, static_cast<const C *>(object)->*member);
    };
    return property;
}

// A single pane that takes the whole space, owned by the caller. isDefaultArchiveLayout compares
// against exactly this one factor of 1.0, so the two have to change together.
COXTFrontDisplayArchiveSplitterState *newWholeSplitterState()
{
    auto *state = new COXTFrontDisplayArchiveSplitterState;
    state->setSizeFactors({1.0});
    return state;
}

} // namespace

// ----------------------------------------------------------- channel state

void COXTFrontDisplayChannelState::createClassInfo()
{
    using C = COXTFrontDisplayChannelState;
    // The texts are the names under which the fields are stored, so renaming one loses the value
    // in files already written. Members keep their header initialisers where a file has no value.
    SClassInfo *info = newClassInfo<C>("COXTFrontDisplayChannelState");
    addProperty(info, "Title", 1, &C::m_title, EChange::No);
    addProperty(info, "Visible", 2, &C::m_visible, EChange::No);
    addProperty(info, "Color", 3, &C::m_color, EChange::No);
    addProperty(info, "ColorTransparency", 4, &C::m_colorTransparency, EChange::No);
    addProperty(info, "AxisAutomaticAdjustment", 5, &C::m_axisAutomaticAdjustment, EChange::No);
    addProperty(info, "AxisMaximum", 6, &C::m_axisMaximum, EChange::No);
    addProperty(info, "AxisMinimum", 7, &C::m_axisMinimum, EChange::No);
    addProperty(info, "AxisMajorTicksCount", 8, &C::m_axisMajorTicksCount, EChange::No);
    addProperty(info, "AxisMediumTicksCount", 9, &C::m_axisMediumTicksCount, EChange::No);
    addProperty(info, "AxisMinorTicksCount", 10, &C::m_axisMinorTicksCount, EChange::No);
    addProperty(info, "LineThickness", 11, &C::m_lineThickness, EChange::No);
    addProperty(info, "ShowLinePoints", 12, &C::m_showLinePoints, EChange::No);
    addProperty(info, "PointSymbol", 13, &C::m_pointSymbol, EChange::No);
    addProperty(info, "PointSymbolSize", 14, &C::m_pointSymbolSize, EChange::No);
    registerClassInfo(info);
}

// ------------------------------------------------------------- chart state

COXTFrontDisplayChartState::~COXTFrontDisplayChartState()
{
    // The curve states are held by raw pointer, and no other code here frees them when the chart
    // goes. They are reached through the property table, so an owning member left out of
    // createClassInfo would not be freed.
    deleteOwnedProperties(ClassID);
}

// The key is the title at the moment of the call. A later setTitle on the state does not move it
// in the map, so set the title first. Null is ignored, and the caller then has nothing to give up.
void COXTFrontDisplayChartState::addDisplayChannelState(COXTFrontDisplayChannelState *channelState)
{
    if (!channelState)
        return;
    SChannelStateMapCodec::insertReplacing(m_displayChannelStates, channelState->title(), channelState);
}

COXTFrontDisplayChannelState *COXTFrontDisplayChartState::displayChannelState(const QString &title) const
{
    return m_displayChannelStates.value(title, nullptr);
}

void COXTFrontDisplayChartState::createClassInfo()
{
    using C = COXTFrontDisplayChartState;
    SClassInfo *info = newClassInfo<C>("COXTFrontDisplayChartState");
    // The curve map needs its own codec so that an entry whose key is not a text is still read;
    // the plain fields below use the general form.
    info->addProperty(makeCodecProperty<SChannelStateMapCodec>(QStringLiteral("DisplayChannelStates"), 1,
                                                               &C::m_displayChannelStates));
    addProperty(info, "LegendVisible", 2, &C::m_legendVisible, EChange::No);
    addProperty(info, "LegendPosition", 3, &C::m_legendPosition, EChange::No);
    addProperty(info, "Orientation", 4, &C::m_orientation, EChange::No);
    addProperty(info, "StandardValueAxisSize", 5, &C::m_standardValueAxisSize, EChange::No);
    registerClassInfo(info);
}

// ---------------------------------------------------------- splitter state

void COXTFrontDisplayArchiveSplitterState::createClassInfo()
{
    using C = COXTFrontDisplayArchiveSplitterState;
    SClassInfo *info = newClassInfo<C>("COXTFrontDisplayArchiveSplitterState");
    addProperty(info, "SizeFactors", 1, &C::m_sizeFactors, EChange::No);
    registerClassInfo(info);
}

// --------------------------------------------------- archive chart holder

COXTFrontDisplayArchiveChartStateHolder::~COXTFrontDisplayArchiveChartStateHolder()
{
    // Also serves the single-trends holder, which adds no owned member and has no destructor of
    // its own.
    deleteOwnedProperties(ClassID);
}

// Grid and chart list agree here: one cell, one chart state. The caller owns the result.
// isDefaultArchiveLayout has to recognise it, or an untouched layout would count as changed.
COXTFrontDisplayArchiveChartStateHolder *COXTFrontDisplayArchiveChartStateHolder::createDefault()
{
    auto *holder = new COXTFrontDisplayArchiveChartStateHolder;
    holder->setChartsTableSize(QPoint(1, 1));
    holder->m_displayChartStates.append(new COXTFrontDisplayChartState);
    holder->setDisplayArchiveVerticalSplitterState(newWholeSplitterState());
    return holder;
}

// The reader stores values straight into the members, past the setters' clamps, so they are
// repaired here: a grid of (0, 3) becomes (1, 3). Only an empty chart list is filled. A 2 x 2 grid
// stored with one chart keeps that one, and getDisplayChartState(3) then gives null.
void COXTFrontDisplayArchiveChartStateHolder::afterDeserialize()
{
    m_chartsTableSize = QPoint(qMax(1, m_chartsTableSize.x()), qMax(1, m_chartsTableSize.y()));
    if (m_displayChartStates.isEmpty())
        m_displayChartStates.append(new COXTFrontDisplayChartState);
    if (!m_verticalSplitterState)
        m_verticalSplitterState = newWholeSplitterState();
}

void COXTFrontDisplayArchiveChartStateHolder::setChartsTableSize(const QPoint &size)
{
    m_chartsTableSize = QPoint(qMax(1, size.x()), qMax(1, size.y()));
}

COXTFrontDisplayChartState *COXTFrontDisplayArchiveChartStateHolder::getDisplayChartState(int index) const
{
    if (index < 0 || index >= m_displayChartStates.size())
        return nullptr;
    return m_displayChartStates.at(index);
}

// Passing the state already held must not delete it, so that case returns early. Null is accepted:
// it frees the old state and leaves the holder without a vertical splitter state.
void COXTFrontDisplayArchiveChartStateHolder::setDisplayArchiveVerticalSplitterState(
    COXTFrontDisplayArchiveSplitterState *state)
{
    if (state == m_verticalSplitterState)
        return;
    delete m_verticalSplitterState;
    m_verticalSplitterState = state;
}

void COXTFrontDisplayArchiveChartStateHolder::createClassInfo()
{
    using C = COXTFrontDisplayArchiveChartStateHolder;
    SClassInfo *info = newClassInfo<C>("COXTFrontDisplayArchiveChartStateHolder");
    addProperty(info, "DisplayChartStates", 1, &C::m_displayChartStates, EChange::No);
    // The grid size takes the codec route because of its unusual key text; its value has the
    // ordinary QPoint form.
    info->addProperty(makeCodecProperty<SPointCodec>(chartsTableSizeKey(), 2, &C::m_chartsTableSize));
    addProperty(info, "DisplayArchiveVerticalSplitterState", 3, &C::m_verticalSplitterState, EChange::No);
    addProperty(info, "DisplayArchiveHorizontalSplitterStates", 4, &C::m_horizontalSplitterStates, EChange::No);
    registerClassInfo(info);
}

// ---------------------------------------------- single-trends chart holder

COXTFrontDisplaySingleTrendsChartStateHolder::COXTFrontDisplaySingleTrendsChartStateHolder()
{
    // Replaces the base's 1 x 1. A document without the grid key therefore leaves this holder at 0
    // x 0, not at one cell.
    m_chartsTableSize = QPoint(0, 0);
}

COXTFrontDisplaySingleTrendsChartStateHolder *COXTFrontDisplaySingleTrendsChartStateHolder::createDefault()
{
    // The constructor and the member initialisers already give the default state, so nothing is
    // added, unlike in the base's function of the same name.
    return new COXTFrontDisplaySingleTrendsChartStateHolder;
}

void COXTFrontDisplaySingleTrendsChartStateHolder::afterDeserialize()
{
    // Its grid may be empty and it has no default chart: the base's repair
    // does not apply.
    m_chartsTableSize = QPoint(qMax(0, m_chartsTableSize.x()), qMax(0, m_chartsTableSize.y()));
    // The stored period has not been through setMainTimeout: 200 becomes 1000 here, and 60000
    // becomes 10000.
    m_mainTimeout = clampedMainTimeout(m_mainTimeout);
}

// Zero is allowed here, unlike in the base: (-2, 3) becomes (0, 3), where the base would give (1,
// 3).
void COXTFrontDisplaySingleTrendsChartStateHolder::setChartsTableSize(const QPoint &size)
{
    m_chartsTableSize = QPoint(qMax(0, size.x()), qMax(0, size.y()));
}

void COXTFrontDisplaySingleTrendsChartStateHolder::setMainTimeout(quint32 milliseconds)
{
    m_mainTimeout = clampedMainTimeout(milliseconds);
}

quint32 COXTFrontDisplaySingleTrendsChartStateHolder::clampedMainTimeout(quint32 milliseconds)
{
    // qBound takes three arguments of one type, so the enum limits are converted to quint32.
    return qBound(quint32(MinMainTimeout), milliseconds, quint32(MaxMainTimeout));
}

void COXTFrontDisplaySingleTrendsChartStateHolder::createClassInfo()
{
    using C = COXTFrontDisplaySingleTrendsChartStateHolder;
    SClassInfo *info = newClassInfo<C>("COXTFrontDisplaySingleTrendsChartStateHolder");
    // Only the added field is listed. Grid, charts and splitters are registered by the base class,
    // and the numbering starts again at 1 for this class.
    addProperty(info, "MainTimeout", 1, &C::m_mainTimeout, EChange::No);
    registerClassInfo(info);
}

// Compares every stored field with its initial value. A field added to the class has to be added
// here too, or a chart changed only in that field would pass as new. Any curve makes the answer
// false, even one with default settings.
bool COXTFrontDisplayChartState::holdsDefaults() const
{
    return m_displayChannelStates.isEmpty() && m_legendVisible && m_legendPosition == DefaultLegendPosition
           && m_orientation == DefaultOrientation && m_standardValueAxisSize;
}

// The class is compared exactly, so a single-trends holder passed through its base pointer is
// refused. Pointers are tested before use, as the chart entry or the splitter may be null. The
// factor is compared exactly too: a splitter moved to 0.5 and 0.5, or even to a lone 0.99, counts
// as a change.
bool isDefaultArchiveLayout(const COXTFrontDisplayArchiveChartStateHolder *holder)
{
    if (!holder || holder->classId() != COXTFrontDisplayArchiveChartStateHolder::ClassID)
        return false;
    const COXTFrontDisplayArchiveSplitterState *vertical = holder->displayArchiveVerticalSplitterState();
    return holder->chartsTableSize() == QPoint(1, 1) && holder->displayChartStates().size() == 1
           && holder->displayChartStates().first()
           && holder->displayChartStates().first()->classId() == COXTFrontDisplayChartState::ClassID
           && holder->displayChartStates().first()->holdsDefaults() && vertical
           && vertical->sizeFactors() == QList<double>{1.0} && holder->displayArchiveHorizontalSplitterStates().isEmpty();
}

// Expects what the archive layout must not have: an empty grid, no chart and a null vertical
// splitter. A null holder gives false, so a missing one is not taken for a default.
bool isDefaultSingleTrendsLayout(const COXTFrontDisplaySingleTrendsChartStateHolder *holder)
{
    return holder && holder->classId() == COXTFrontDisplaySingleTrendsChartStateHolder::ClassID
           && holder->chartsTableSize() == QPoint(0, 0)
           && holder->mainTimeout() == COXTFrontDisplaySingleTrendsChartStateHolder::MinMainTimeout
           && holder->displayChartStates().isEmpty() && !holder->displayArchiveVerticalSplitterState()
           && holder->displayArchiveHorizontalSplitterStates().isEmpty();
}

OXT_REGISTER_CLASS(COXTFrontDisplayChannelState)
OXT_REGISTER_CLASS(COXTFrontDisplayChartState)
OXT_REGISTER_CLASS(COXTFrontDisplayArchiveSplitterState)
OXT_REGISTER_CLASS(COXTFrontDisplayArchiveChartStateHolder)
OXT_REGISTER_CLASS(COXTFrontDisplaySingleTrendsChartStateHolder)

} // namespace OXTGui
