#pragma once

// The window speaks UTF-8 to the core and QString to Qt.

#include <QByteArray>
#include <QString>
#include <string>

namespace tonemak {

inline QString fromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::string toUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace tonemak
