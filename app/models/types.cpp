#include "models/types.h"

#include <array>

namespace zelto {

namespace {
constexpr std::array<const char *, 5> kSectionNames{"live", "movies", "series", "favorites",
                                                    "recent"};
}

QString sectionName(Section section) {
    return QString::fromLatin1(kSectionNames.at(static_cast<std::size_t>(section)));
}

std::optional<Section> sectionFromName(QStringView name) {
    for (std::size_t i = 0; i < kSectionNames.size(); ++i) {
        if (name == QLatin1String(kSectionNames[i]))
            return static_cast<Section>(i);
    }
    return std::nullopt;
}

} // namespace zelto
