#pragma once

#include <Qt>

namespace OXTGui {

// What the items of an archive codes tree (the archive window's and the
// archive tab's) carry: a device row its guid, a group its subdivision, codes
// and code texts, a day its date; the proxy filters and sorts by the last three.
constexpr int kDeviceRole = Qt::UserRole;
constexpr int kSubdivisionRole = Qt::UserRole + 1;
constexpr int kCodesRole = Qt::UserRole + 2;
constexpr int kTextsRole = Qt::UserRole + 3;
constexpr int kDateRole = Qt::UserRole + 4;
constexpr int kFilterRole = Qt::UserRole + 5;
constexpr int kCodeSortRole = Qt::UserRole + 6;
constexpr int kNameSortRole = Qt::UserRole + 7;

} // namespace OXTGui
