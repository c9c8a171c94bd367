#pragma once

// What a drop on the window carries, as the dropped-file loader needs it.

#include <QString>
#include <optional>

class QMimeData;

namespace tonemak {

// The first local file of a dropped file list; none when the data carries no file list or its
// list names no local file.
std::optional<QString> firstLocalFile(const QMimeData* data);

// True when the first local file of the data, the only one a drop loads, is of a kind that
// loads.
bool carriesLoadableFile(const QMimeData* data);

}  // namespace tonemak
