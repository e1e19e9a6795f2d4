#pragma once

#include <QByteArray>

namespace zelto::devpanel {

// Pictures the devpanel's metadata answers point to, drawn from a number so that every title
// and person has its own and the same on every run: PNG bytes.
namespace artwork {

// 2:3, a title's colours with a horizon and a sun.
QByteArray poster(int seed);
// 16:9, the same colours, wide and quiet.
QByteArray backdrop(int seed);
// Square, a head and shoulders on a coloured ground.
QByteArray portrait(int seed);

} // namespace artwork

} // namespace zelto::devpanel
