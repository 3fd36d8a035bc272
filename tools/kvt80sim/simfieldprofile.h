#pragma once

#include "simrecorder.h"

namespace OXTSim {

// The instruments as a crew has them on its rig: channels named in Russian
// with the codes of the channel dictionary, values in plausible ranges that
// move between two polls, limits and alarms that they cross now and then,
// and the crew's codes changing over the days.
//
// Model 14: hook weight (t), manifold pressure (MPa), tong torque (kN·m) and
// rotor speed (rpm). Model 7: hook weight (t), manifold pressure (MPa) and
// inlet flow (l/s).
// The flash of the field instruments: a model 14 of 16 MB in clusters of
// 4 KB (more than a week at one record a second), a model 7 of 16 384
// sectors of 512 bytes.
constexpr quint32 FieldModel14Sectors = 32768;
constexpr quint16 FieldModel14SectorsPerCluster = 8;
constexpr quint32 FieldModel7Sectors = 16384;
constexpr quint16 FieldModel7SectorSize = 512;

void applyFieldProfile(CSimModel14 &model);
void applyFieldProfile(CSimModel7 &model);
SSimCrewSchedule fieldSchedule14();
SSimCrewSchedule fieldSchedule7();

// The threshold word of a model 14 channel: the value in units of 10^-point
// above the calibrated bit and the point, as the instrument keeps it.
qint32 simModel14ThresholdWord(double value, int point);

} // namespace OXTSim
