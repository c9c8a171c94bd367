#include "window/caption_font.h"

#include <QFontMetrics>

namespace tonemak {

QStringList captionFamilies() {
    return {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Tahoma"),
            QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Nimbus Sans")};
}

bool captionsFit(const QFont& face, const std::vector<CaptionRoom>& rooms) {
    const QFontMetrics metrics(face);
    for (const CaptionRoom& room : rooms) {
        if (metrics.height() > room.height)
            return false;
        for (const QString& caption : room.captions)
            if (metrics.horizontalAdvance(caption) > room.width)
                return false;
    }
    return true;
}

QFont fittingFont(QFont face, const std::vector<CaptionRoom>& rooms, qreal smallestPointSize) {
    constexpr qreal step = 0.25;
    while (!captionsFit(face, rooms) && face.pointSizeF() - step >= smallestPointSize)
        face.setPointSizeF(face.pointSizeF() - step);
    return face;
}

}  // namespace tonemak
