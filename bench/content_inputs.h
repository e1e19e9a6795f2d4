#pragma once

#include <QByteArray>

namespace zelto::bench {

// A playlist shaped like a large provider's export: per ten entries two live channels, six
// movies and two series episodes with "S01 E05" style names; logos, groups, some accented
// titles. About 270 bytes per entry.
QByteArray generatePlaylist(int entries);

// A "get_vod_streams" answer shaped like a real panel's: ids as numbers and as strings,
// escaped slashes, nulls, a category array per entry. About 385 bytes per movie.
QByteArray generateVodStreams(int movies);

// The matching "get_vod_categories" answer.
QByteArray generateVodCategories();

} // namespace zelto::bench
