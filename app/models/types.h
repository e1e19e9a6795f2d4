#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zelto {

namespace SectionNs {
Q_NAMESPACE
QML_NAMED_ELEMENT(Section)

// The browsing sections; the position is the value and the lower-case name goes into keys.
enum class Section { live, movies, series, favorites, recent };
Q_ENUM_NS(Section)
} // namespace SectionNs

using SectionNs::Section;

QString sectionName(Section section);
std::optional<Section> sectionFromName(QStringView name);

} // namespace zelto
