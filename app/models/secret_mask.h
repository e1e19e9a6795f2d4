#pragma once

#include <QString>

namespace zelto {

// The text with every user name and password it shows in an address hidden: the user part of
// "scheme://user:pass@host", the two account segments of panel stream paths ("/live/", "/movie/",
// "/series/", "/timeshift/") and the values of "username", "password", "pass" and "token"
// parameters. Anything from the engine or a provider goes through this before it is shown or
// logged.
QString maskSecrets(const QString &text);

} // namespace zelto
