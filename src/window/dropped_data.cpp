#include "window/dropped_data.h"

#include <QDir>
#include <QMimeData>
#include <QUrl>

#include "loaders/file_loader.h"
#include "window/qt_text.h"

namespace tonemak {

std::optional<QString> firstLocalFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls())
        return std::nullopt;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            return QDir::toNativeSeparators(url.toLocalFile());
    }
    return std::nullopt;
}

bool carriesLoadableFile(const QMimeData* data) {
    const std::optional<QString> path = firstLocalFile(data);
    return path && isLoadableFile(toUtf8(*path));
}

}  // namespace tonemak
