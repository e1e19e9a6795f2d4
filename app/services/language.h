#pragma once

#include <QCoroTask>
#include <QString>

namespace zelto {

// Stores the language, then switches every open page to it.
QCoro::Task<> setLang(QString code);

} // namespace zelto
