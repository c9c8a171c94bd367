#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <vector>

namespace tonemak {

// The room a control gives its caption, in pixels, and the captions it shows in turn.
struct CaptionRoom {
    QStringList captions;
    int width = 0;
    int height = 0;
};

// The layout was designed for a small sans-serif face of 8 points (11 pixels at 96 dots per
// inch); a condensed face keeps the longest captions ("HighCompressMode", "Expert mode") inside
// their boxes with the check mark. These are the faces asked for, best first.
QStringList captionFamilies();

// `face` at its own size if every caption fits its room, otherwise at the largest smaller size,
// in quarter points down to `smallestPointSize`, at which they all fit (or at that smallest
// size if none does). A machine that lacks the faces asked for gets a wider fallback, which
// would otherwise clip the captions.
QFont fittingFont(QFont face, const std::vector<CaptionRoom>& rooms, qreal smallestPointSize = 6.0);

// True when every caption of `rooms`, set in `face`, fits its room in width and height.
bool captionsFit(const QFont& face, const std::vector<CaptionRoom>& rooms);

}  // namespace tonemak
