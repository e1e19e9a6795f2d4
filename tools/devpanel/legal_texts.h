#pragma once

#include <QString>

namespace zelto::devpanel {

// The vendor's legal pages as plain text: the title on the first line, a "Last updated" line,
// numbered upper-case headings, "- " bullets and paragraphs.
QString termsText();
QString privacyText();
// The same text as a small web page, for the player's "open in browser" fall-back.
QString legalHtml(const QString &text);

} // namespace zelto::devpanel
