/*
 * Tests the client of the vendor's web API: how requests are encoded, how answers are decoded, and
 * what callers are told when something goes wrong. Encoding and decoding are checked directly
 * through _formBody, _decode and _successful. The other cases send real HTTP requests to a fake
 * service, found through ZELTO_VENDOR_SITE, and compare both the returned result and the calls the
 * fake recorded. Faults must be set or queued before the call they are meant for, and init() gives
 * each case a new store and a new fake.
 */
#include "services/device_id.h"
#include "services/remote_playlists.h"
#include "services/service_api.h"
#include "services/store.h"
#include "support/await_or.h"
#include "support/fake_vendor_service.h"
#include "support/scratch.h"

#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace zelto;
using Fault = test::FakeVendorService::Fault;

// Needed for the Fault columns below, whose values travel through Qt's meta-type system.
Q_DECLARE_METATYPE(Fault)

class ServiceApiTest : public QObject {
    Q_OBJECT

    std::unique_ptr<test::Scratch> m_dir;
    std::unique_ptr<test::FakeVendorService> m_service;

private Q_SLOTS:
    // Keeps the rows with Fault::Slow short: the request gives up after one second, well within
    // the 30 s each case waits.
    void initTestCase() { ServiceApi::setTimeLimit(std::chrono::milliseconds(1000)); }

    void init() {
        m_dir = std::make_unique<test::Scratch>();
        test::awaitOr(Store::init(m_dir->path(), nullptr), 30s, "the store to open");
        m_service = std::make_unique<test::FakeVendorService>();
        qputenv("ZELTO_VENDOR_SITE", m_service->site().toUtf8());
    }

    void requestsCarryOneBase64FieldWithMembersInOrder() {
        const LegalPage page = test::awaitOr(ServiceApi::legal("terms"), 30s, "the legal page");
        QVERIFY(page.ok);
        QCOMPARE(page.title, QString("Terms & Conditions"));

        const auto requests = m_service->server().requests();
        // Exactly one request, so a page that arrives at the first attempt is not asked for again.
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].method, QString("POST"));
        QCOMPARE(requests[0].path, QString("/player/api"));
        const auto call = m_service->calls().first();
        QCOMPARE(call.userAgent, QByteArray("ZELTOPlayer/1.0 (windows)"));
        QCOMPARE(call.accept, QByteArray("application/json"));
        QCOMPARE(call.contentType, QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(call.formFields, QStringList{"data"});
        // Compared as bytes to fix the order: the two application members and "helper_name" come
        // first, then the members of the call itself, here "page".
        QCOMPARE(call.json, QByteArray("{\"application_id\":\"vur.aduduvudeziriviz.evurude\","
                                       "\"package\":\"vur.aduduvudeziriviz.evurude\","
                                       "\"helper_name\":\"get_legal\",\"page\":\"terms\"}"));
    }

    void bodyIsStandardBase64WithPadding_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("base64");
        // The JSON of this row is 29 bytes long, two more than a multiple of three, so its Base64
        // form ends in one "=". In the next row the first letter takes two bytes in UTF-8, which
        // makes 30 bytes and no padding.
        QTest::newRow("slash and padding")
            << "~~?" << QByteArray("eyJoZWxwZXJfbmFtZSI6IngiLCJ0Ijoifn4/In0=");
        QTest::newRow("plus, utf-8") << QString::fromUtf8("\xC3\xBC>?")
                                     << QByteArray("eyJoZWxwZXJfbmFtZSI6IngiLCJ0Ijoiw7w+PyJ9");
    }

    void bodyIsStandardBase64WithPadding() {
        // "+", "/" and "=" of the standard alphabet must survive the form encoding.
        QFETCH(QString, text);
        QFETCH(QByteArray, base64);
        const ServiceMembers members{{"helper_name", "x"}, {"t", text}};
        const QByteArray body = ServiceApi::_formBody(members);
        QVERIFY(body.startsWith("data="));
        // A bare "+" in a form body is read as a space, so it must be sent percent-encoded. The
        // check is separate because fromPercentEncoding leaves "+" alone and would hide the
        // mistake; mid(5) skips "data=".
        QVERIFY(!body.mid(5).contains('+'));
        QCOMPARE(QByteArray::fromPercentEncoding(body.mid(5)), base64);
    }

    void answerDecoding_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<ServiceApi::Outcome>("outcome");
        QTest::addColumn<QString>("msg");
        using O = ServiceApi::Outcome;
        QTest::newRow("plain") << QByteArray("{\"data\":[{\"success\":1,\"MSG\":\"ok\"}]}")
                               << O::Record << "ok";
        // Text before the first "{" is skipped, so a notice printed ahead of the JSON does no
        // harm.
        QTest::newRow("warning line first")
            << QByteArray("Notice: undefined index\r\n{\"data\":[{\"MSG\":\"x\"}]}") << O::Record
            << "x";
        QTest::newRow("first record only")
            << QByteArray("{\"data\":[{\"MSG\":\"a\"},{\"MSG\":\"b\"}]}") << O::Record << "a";
        // This body is valid JSON, but without a "{" there is nowhere to start, and the outcome is
        // NoJson rather than Malformed.
        QTest::newRow("no brace") << QByteArray("[\"data\"]") << O::NoJson << "";
        QTest::newRow("empty body") << QByteArray() << O::NoJson << "";
        QTest::newRow("not json") << QByteArray("{data: 1}") << O::Malformed << "";
        // Everything from the first "{" to the end has to be one JSON document, so a second object
        // after it spoils the answer.
        QTest::newRow("two objects") << QByteArray("{\"data\":[{}]}{}") << O::Malformed << "";
        QTest::newRow("no data") << QByteArray("{\"result\":[{}]}") << O::Malformed << "";
        QTest::newRow("data empty") << QByteArray("{\"data\":[]}") << O::Malformed << "";
        // "data" must be an array whose first element is an object; an object in its place is not
        // accepted.
        QTest::newRow("data object")
            << QByteArray("{\"data\":{\"MSG\":\"x\"}}") << O::Malformed << "";
        QTest::newRow("data not object") << QByteArray("{\"data\":[1]}") << O::Malformed << "";
    }

    void answerDecoding() {
        QFETCH(QByteArray, body);
        QFETCH(ServiceApi::Outcome, outcome);
        QFETCH(QString, msg);
        const ServiceApi::Answer answer = ServiceApi::_decode(body);
        QCOMPARE(answer.outcome, outcome);
        // For the failed rows the expected text is empty, which shows that no "MSG" gets through
        // from an answer that was rejected.
        QCOMPARE(answer.record.value("MSG").toString(), msg);
    }

    void successIsTheTextOne_data() {
        QTest::addColumn<QJsonValue>("success");
        QTest::addColumn<bool>("successful");
        // The value is compared by its text form: 1 and 1.0 both read as "1", while true and " 1"
        // do not.
        QTest::newRow("number") << QJsonValue(1) << true;
        QTest::newRow("text") << QJsonValue("1") << true;
        QTest::newRow("float one") << QJsonValue(1.0) << true;
        QTest::newRow("zero") << QJsonValue(0) << false;
        QTest::newRow("true") << QJsonValue(true) << false;
        QTest::newRow("padded") << QJsonValue(" 1") << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
    }

    void successIsTheTextOne() {
        QFETCH(QJsonValue, success);
        QFETCH(bool, successful);
        QJsonObject record;
        // The member is left out altogether for the "missing" row.
        if (!success.isUndefined())
            record.insert("success", success);
        QCOMPARE(ServiceApi::_successful(record), successful);
    }

    // The title does not depend on the service's success: "privacy" has its own, and other names
    // fall back to the terms title, as "cookies" shows. A refusal passes its message on as the
    // text, while an answer that cannot be read leaves the text empty.
    void legalPage_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        const QString terms = "Terms & Conditions";
        const QString privacy = "Privacy Policy";
        const QString privacyText = "We keep the device identifier and your attached playlists.";
        QTest::newRow("privacy") << "privacy" << Fault::None << true << privacy << privacyText;
        QTest::newRow("warning line")
            << "privacy" << Fault::WarningLine << true << privacy << privacyText;
        QTest::newRow("unknown page")
            << "cookies" << Fault::None << false << terms << "Unknown page";
        QTest::newRow("refused") << "privacy" << Fault::Refused << false << privacy
                                 << test::FakeVendorService::kRefusal;
        QTest::newRow("refused without MSG")
            << "terms" << Fault::RefusedWithoutMessage << false << terms << "";
        QTest::newRow("no brace") << "terms" << Fault::NoJson << false << terms << "";
        QTest::newRow("broken json") << "terms" << Fault::BrokenJson << false << terms << "";
        QTest::newRow("data empty") << "terms" << Fault::DataEmpty << false << terms << "";
        QTest::newRow("data not object")
            << "privacy" << Fault::DataNotObject << false << privacy << "";
        QTest::newRow("slow") << "privacy" << Fault::Slow << false << privacy << "";
        QTest::newRow("404") << "terms" << Fault::NotFound << false << terms << "";
    }

    void legalPage() {
        QFETCH(QString, page);
        QFETCH(Fault, fault);
        QFETCH(bool, ok);
        QFETCH(QString, title);
        QFETCH(QString, text);
        m_service->setFault(fault);
        const LegalPage result = test::awaitOr(ServiceApi::legal(page), 30s, "the legal page");
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.title, title);
        QCOMPARE(result.text, text);
    }

    void unreachableServerGivesNone() {
        // The address has to be read before the fake is destroyed; afterwards the request goes to
        // a place where nothing listens.
        const QString site = m_service->site();
        m_service.reset();
        qputenv("ZELTO_VENDOR_SITE", site.toUtf8());
        QCOMPARE(test::awaitOr(ServiceApi::_call({{"helper_name", "get_legal"}}), 30s,
                               "the service answer"),
                 std::optional<QJsonObject>());
        // Where _call gives an empty optional, sendReport turns the same failure into a message
        // the user can read. The text is written out here, while other cases compare with the
        // constant.
        const ServiceResult report =
            test::awaitOr(ServiceApi::sendReport("Playback", "x"), 30s, "the report sent");
        QCOMPARE(report.ok, false);
        QCOMPARE(report.msg,
                 QString("Could not reach the server. Check your internet and try again."));
    }

    // Each queued fault is meant for one request, in order. Only the first answer sets the result:
    // with the first lost and the second good, the deletion is still reported as failed.
    void deletionAsksTwiceAndTheFirstAnswerDecides_data() {
        QTest::addColumn<QList<Fault>>("faults");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("msg");
        const QString unreachable = ServiceApi::kUnreachable;
        QTest::newRow("both answer") << QList<Fault>{} << true << "Your data has been deleted.";
        QTest::newRow("second lost")
            << QList<Fault>{Fault::None, Fault::NotFound} << true << "Your data has been deleted.";
        QTest::newRow("first lost")
            << QList<Fault>{Fault::NotFound, Fault::None} << false << unreachable;
        QTest::newRow("first times out")
            << QList<Fault>{Fault::Slow, Fault::None} << false << unreachable;
        QTest::newRow("first refused") << QList<Fault>{Fault::Refused, Fault::None} << false
                                       << test::FakeVendorService::kRefusal;
        // A refusal without a message gives an empty text, not the "unreachable" one, because the
        // service did answer.
        QTest::newRow("first refused silently")
            << QList<Fault>{Fault::RefusedWithoutMessage, Fault::None} << false << "";
        QTest::newRow("first without brace")
            << QList<Fault>{Fault::NoJson, Fault::None} << false << unreachable;
    }

    void deletionAsksTwiceAndTheFirstAnswerDecides() {
        QFETCH(QList<Fault>, faults);
        QFETCH(bool, ok);
        QFETCH(QString, msg);
        m_service->queueFaults(faults);
        const ServiceResult result =
            test::awaitOr(ServiceApi::deleteMyData(), 30s, "the data deletion");
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.msg, msg);

        const QString mac = test::awaitOr(DeviceId::getDeviceMac(), 30s, "the device id");
        const QString key = test::awaitOr(RemotePlaylists::deviceKey(), 30s, "the device key");
        const auto calls = m_service->calls("delete_data");
        // Checked in every row, so the second request must go out even when the first was refused
        // or timed out.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].memberOrder,
                 (QStringList{"application_id", "package", "helper_name", "mac"}));
        // The second request repeats the first and adds the device key at the end.
        QCOMPARE(calls[1].memberOrder,
                 (QStringList{"application_id", "package", "helper_name", "mac", "key"}));
        QCOMPARE(calls[0].object.value("mac").toString(), mac);
        QCOMPARE(calls[1].object.value("mac").toString(), mac);
        QCOMPARE(calls[1].object.value("key").toString(), key);
        QCOMPARE(calls[1].userAgent, QByteArray("ZELTOPlayer/1.0 (windows)"));
    }

    void reportCarriesDeviceAndVersion_data() {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("msg");
        QTest::newRow("sent") << Fault::None << true << "Thank you, your report was sent.";
        QTest::newRow("refused") << Fault::Refused << false << test::FakeVendorService::kRefusal;
        QTest::newRow("refused silently") << Fault::RefusedWithoutMessage << false << "";
        // An answer without a record is reported like no answer at all.
        QTest::newRow("data empty") << Fault::DataEmpty << false << ServiceApi::kUnreachable;
        QTest::newRow("slow") << Fault::Slow << false << ServiceApi::kUnreachable;
    }

    void reportCarriesDeviceAndVersion() {
        QFETCH(Fault, fault);
        QFETCH(bool, ok);
        QFETCH(QString, msg);
        ServiceApi::setAppVersion(QStringLiteral("2.4.1"));
        m_service->setFault(fault);
        // The dash and the quotation marks check that the message survives UTF-8, JSON escaping
        // and the form encoding unchanged.
        const ServiceResult result = test::awaitOr(
            ServiceApi::sendReport("Playback", QString::fromUtf8("No sound \xE2\x80\x94 \"x\"")),
            30s, "the report sent");
        // The version is static, so it is cleared before the comparisons. A failing QCOMPARE
        // returns at once and would otherwise leave "2.4.1" set for
        // reportWithoutKnownVersionSendsEmptyText.
        ServiceApi::setAppVersion(std::nullopt);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.msg, msg);

        const auto calls = m_service->calls("submit_report");
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].memberOrder,
                 (QStringList{"application_id", "package", "helper_name", "mac", "category",
                              "message", "platform", "app_version"}));
        const QJsonObject sent = calls[0].object;
        QCOMPARE(sent.value("mac").toString(),
                 test::awaitOr(DeviceId::getDeviceMac(), 30s, "the device id"));
        QCOMPARE(sent.value("category").toString(), QString("Playback"));
        QCOMPARE(sent.value("message").toString(),
                 QString::fromUtf8("No sound \xE2\x80\x94 \"x\""));
        QCOMPARE(sent.value("platform").toString(), QString("windows"));
        QCOMPARE(sent.value("app_version").toString(), QString("2.4.1"));
    }

    void reportWithoutKnownVersionSendsEmptyText() {
        test::awaitOr(ServiceApi::sendReport("Other", "text"), 30s, "the report sent");
        const auto calls = m_service->calls("submit_report");
        QCOMPARE(calls.size(), 1);
        // toString() gives an empty text for a missing member as well, so this check is what
        // proves that "app_version" was sent.
        QVERIFY(calls[0].object.value("app_version").isString());
        QCOMPARE(calls[0].object.value("app_version").toString(), QString());
    }
};

// Runs the cases with an event loop but no display, which the network calls need in order to
// finish.
QTEST_GUILESS_MAIN(ServiceApiTest)
#include "service_api_test.moc"
