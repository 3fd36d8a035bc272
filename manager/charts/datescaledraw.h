#pragma once

#include <qwt_date_scale_draw.h>

namespace OXTGui {

// Time axis labels: one date format per interval type of the scale.
class CDateScaleDraw : public QwtDateScaleDraw
{
public:
    explicit CDateScaleDraw(Qt::TimeSpec timeSpec = Qt::LocalTime);
    ~CDateScaleDraw() override;
};

} // namespace OXTGui
