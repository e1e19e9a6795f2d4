// The vendor service's answers as the service calls, the metadata lookup and the update check
// read them: the decoded result record, its success flag, the text of every member, and the
// version comparison the update check makes with such texts.

#include "fuzz_support.h"
#include "services/service_api.h"
#include "services/updater.h"

#include <QJsonObject>

using namespace zelto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const fuzz::ExactCopy copy(fuzz::bytes(data, size));
    const ServiceApi::Answer answer = ServiceApi::_decode(copy.view().toByteArray());
    if (answer.outcome != ServiceApi::Outcome::Record) {
        if (!answer.record.isEmpty())
            fuzz::mismatch("a record without the outcome saying so", "", "");
        return 0;
    }
    (void)ServiceApi::_successful(answer.record);
    QStringList texts{QStringLiteral("1.0.0")};
    for (auto it = answer.record.begin(); it != answer.record.end(); ++it)
        texts.append(ServiceApi::_text(it.value()));
    for (const QString &a : texts) {
        if (Updater::_newer(a, a))
            fuzz::mismatch("a version newer than itself", a.toUtf8(), a.toUtf8());
        for (const QString &b : texts) {
            if (Updater::_newer(a, b) && Updater::_newer(b, a))
                fuzz::mismatch("two versions each newer than the other", a.toUtf8(), b.toUtf8());
        }
    }
    return 0;
}
