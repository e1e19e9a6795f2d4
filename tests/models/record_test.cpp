#include "models/content_item.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QThread>

#include <memory>

using namespace zelto;

class RecordTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void roundTripsCompactJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("numbers stay numbers")
            << QByteArray("{\"stream_id\":12,\"num\":-3,\"rating\":4.5,\"big\":1e+21}");
        QTest::newRow("digit strings stay strings") << QByteArray("{\"stream_id\":\"12\"}");
        QTest::newRow("key order kept")
            << QByteArray("{\"zeta\":\"1\",\"name\":\"A\",\"alpha\":true,\"x\":false,\"n\":null}");
        QTest::newRow("escapes") << QByteArray(
            "{\"name\":\"quote \\\" back \\\\ nl \\n tab \\t ctl \\u0001\"}");
        QTest::newRow("non-ascii raw") << QByteArray("{\"name\":\"日本 Ελλάδα 🎬\"}");
        QTest::newRow("nested values")
            << QByteArray("{\"info\":{\"a\":[1,2,{\"b\":\"c\"}],\"d\":{}},\"list\":[]}");
        QTest::newRow("repeated long text")
            << QByteArray("{\"stream_icon\":\"http://img.example/logo/a.png\","
                          "\"cover\":\"http://img.example/logo/a.png\"}");
        QByteArray many = "{";
        for (int i = 0; i < 12; ++i)
            many += "\"k" + QByteArray::number(i) + "\":\"a long enough text number " +
                    QByteArray::number(i % 10) + "\",";
        many += "\"last\":\"a long enough text number 3\"}";
        QTest::newRow("many repeated long texts") << many;
        QTest::newRow("empty") << QByteArray("{}");
    }
    void roundTripsCompactJson() {
        QFETCH(QByteArray, json);
        const auto record = Record::fromJson(json);
        QVERIFY(record);
        QCOMPARE(record->toJson(), json);
        // The Qt reading of our output agrees with the Qt reading of the input.
        QCOMPARE(QJsonDocument::fromJson(record->toJson()), QJsonDocument::fromJson(json));
        // Copied into a packing builder's block, behind another record, it reads the same.
        RecordBuilder packer(RecordBuilder::Packing::On);
        const Record first = packer.copy(*record);
        const Record second = packer.copy(*record);
        QCOMPARE(second, *record);
        QCOMPARE(first.toJson(), json);
        QCOMPARE(second.toJson(), json);
    }

    void readsTextForms() {
        const auto r = Record::fromJson("{\"stream_id\":7,\"s\":\"x\",\"t\":true,\"f\":false,\"z\":"
                                        "null,\"o\":{ \"a\" : 1 },\"e\":1.50}");
        QVERIFY(r);
        QCOMPARE(r->text(u"stream_id"), "7");
        QCOMPARE(r->text(key::stream_id), "7");
        QCOMPARE(r->text(u"s"), "x");
        QCOMPARE(r->text(u"t"), "true");
        QCOMPARE(r->text(u"f"), "false");
        QCOMPARE(r->text(u"z"), "null");
        QCOMPARE(r->text(u"o"), "{\"a\":1}");
        QCOMPARE(r->text(u"e"), "1.50");
        QCOMPARE(r->text(u"missing", "fb"), "fb");
        QCOMPARE(Record::fromJson("{\"p\":\"caf\\u00e9 \\ud83c\\udfac\\/\"}")->text(u"p"),
                 QString::fromUtf8("café 🎬/"));
        QVERIFY(!r->contains(u"missing"));
        QVERIFY(r->textEquals(key::stream_id, "7"));
        QCOMPARE(r->toInt(u"stream_id"), 7);
        QCOMPARE(r->value(u"stream_id"), QJsonValue(7));
        QCOMPARE(r->keys(), (QStringList{"stream_id", "s", "t", "f", "z", "o", "e"}));
    }

    // What a record keeps exactly as it was sent, and the escaped surrogate without its other
    // half that Qt reads as U+FFFD.
    void keepsTextAsSent_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("written");
        const QByteArray literals("{\"num\":-0,\"rating\":1.50,\"added\":1e400,\"year\":2E-7}");
        QTest::newRow("number literals") << literals << literals;
        QTest::newRow("white space dropped, order kept")
            << QByteArray("{ \"b\" : [ 1 , {\"z\" :2,\"a\":\"\\/\"} ] ,\"a\":\"x\" }")
            << QByteArray("{\"b\":[1,{\"z\":2,\"a\":\"\\/\"}],\"a\":\"x\"}");
        QTest::newRow("lone surrogates") << QByteArray("{\"n\\ud800\":\"a\\udc00b\\ud83c\\u0041\"}")
                                         << QByteArray("{\"n\xef\xbf\xbd\":\"a\xef\xbf\xbd"
                                                       "b\xef\xbf\xbd"
                                                       "A\"}");
    }
    void keepsTextAsSent() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, written);
        const auto record = Record::fromJson(json);
        QVERIFY(record);
        QCOMPARE(record->toJson(), written);
        // The list reading keeps the same literals.
        const auto slim = parseJsonObject(json, ParseMode::Slim);
        QVERIFY(slim);
        QCOMPARE(slim->text(key::rating), record->text(key::rating));
        QCOMPARE(slim->text(key::added), record->text(key::added));
    }

    void editsKeepOrder() {
        Record r = *Record::fromJson("{\"a\":\"1\",\"b\":2,\"c\":\"3\"}");
        r.set(u"b", "two");
        r.setNumber(u"d", 4);
        r.remove(u"a");
        r.setValue(u"e", QJsonArray{1, "x"});
        QCOMPARE(r.toJson(), QByteArray("{\"b\":\"two\",\"c\":\"3\",\"d\":4,\"e\":[1,\"x\"]}"));
        const Record copy = r;
        r.set(u"c", "changed");
        QCOMPARE(copy.text(u"c"), "3");
    }

    // Records share storage blocks with the records built before and after them on the same
    // thread; each must stay intact and independent after its thread and neighbours are gone.
    void recordsOutliveTheirThreadAndNeighbours() {
        const auto jsonOf = [](int i) {
            const QByteArray text(i % 7 == 0 ? 20'000 : 90 + i % 50, char('a' + i % 26));
            return "{\"name\":\"" + text + "\",\"num\":" + QByteArray::number(i) + "}";
        };
        QList<Record> records;
        std::unique_ptr<QThread> worker(QThread::create([&] {
            for (int i = 0; i < 30'000; ++i)
                records.append(*Record::fromJson(jsonOf(i)));
        }));
        worker->start();
        QVERIFY(worker->wait(60'000));
        worker.reset();
        records.remove(100, 10'000);
        records[5].set(u"name", "edited");
        for (qsizetype i = 0; i < records.size(); ++i) {
            const int n = i < 100 ? int(i) : int(i) + 10'000;
            if (n == 5)
                QCOMPARE(records[i].toJson(), QByteArray("{\"name\":\"edited\",\"num\":5}"));
            else
                QCOMPARE(records[i].toJson(), jsonOf(n));
        }
    }

    void laterDuplicateKeyWins() {
        const auto r = Record::fromJson("{\"name\":\"a\",\"x\":1,\"name\":\"b\"}");
        QVERIFY(r);
        QCOMPARE(r->toJson(), QByteArray("{\"x\":1,\"name\":\"b\"}"));
    }

    // A later member replaces the earlier one however the name is kept (the list fields, the
    // later ids, names the record carries itself), also where another field repeats the
    // replaced text: the record is exactly the one read from the members that stay.
    void laterMembersReplaceEarlierOnes_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("kept");
        const QByteArray text = "\"" + QByteArray(24, 't') + "\"";
        QTest::newRow("list field whose text another repeats")
            << "{\"name\":" + text + ",\"title\":" + text + ",\"name\":1}"
            << "{\"title\":" + text + ",\"name\":1}";
        const QByteArray longName = "\"" + QByteArray(200, 'n') + "\"";
        QTest::newRow("name the record carries")
            << "{" + longName + ":1,\"x\":" + text + "," + longName + ":" + text + "}"
            << "{\"x\":" + text + "," + longName + ":" + text + "}";

        // Past the first ids and the table of long texts, then a third of the names again.
        QByteArray json = "{";
        QByteArray kept = "{";
        QByteArray again;
        for (int i = 0; i < 120; ++i) {
            const QByteArray member = "\"dup_" + QByteArray::number(i) +
                                      "\":\"a long enough value " + QByteArray::number(i % 7) +
                                      "\",";
            json += member;
            if (i % 3 != 0)
                kept += member;
            else
                again += "\"dup_" + QByteArray::number(i) + "\":" +
                         (i % 2 ? QByteArray::number(i)
                                : "\"another long value " + QByteArray::number(i % 5) + "\"") +
                         ",";
        }
        again += "\"name\":\"last\"}";
        QTest::newRow("many names, a third repeated")
            << json + "\"name\":\"first\"," + again << kept + again;
    }
    void laterMembersReplaceEarlierOnes() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, kept);
        const auto record = Record::fromJson(json);
        const auto expected = Record::fromJson(kept);
        QVERIFY(record && expected);
        QCOMPARE(record->toJson(), kept);
        QVERIFY(*record == *expected);
        QVERIFY(*parseJsonObject(json, ParseMode::Slim) == *parseJsonObject(kept, ParseMode::Slim));
    }

    void convertsFromQtJson() {
        const QJsonObject o{{"id", 5}, {"r", 2.25}, {"s", "t"}, {"b", true}};
        const Record r = Record::fromJsonObject(o);
        QCOMPARE(r.text(u"id"), "5");
        QCOMPARE(r.text(u"r"), "2.25");
        QCOMPARE(r.toJsonObject(), o);
    }

    void rejectsBrokenJson_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("truncated") << QByteArray("{\"a\":\"b\"");
        QTest::newRow("trailing comma") << QByteArray("{\"a\":1,}");
        QTest::newRow("two objects") << QByteArray("{\"a\":1}{\"b\":2}");
        QTest::newRow("array") << QByteArray("[1]");
        QTest::newRow("bad number") << QByteArray("{\"a\":01}");
        QTest::newRow("bad escape") << QByteArray("{\"a\":\"\\x\"}");
        QTest::newRow("raw control") << QByteArray("{\"a\":\"x\ny\"}");
        QTest::newRow("invalid utf8") << QByteArray("{\"a\":\"\xff\"}");
        // Every place text can hold other characters than ASCII, past the sixteen bytes read
        // at once and next to an escape; then the same characters unbroken must parse.
        const QByteArray run(20, 'x');
        QTest::newRow("cut character in a long value") << QByteArray("{\"a\":\"" + run + "\xc3\"}");
        QTest::newRow("surrogate after an escape") << QByteArray("{\"a\":\"\\n\xed\xa0\x80\"}");
        QTest::newRow("overlong in a key") << QByteArray("{\"" + run + "\xc0\xaf\":1}");
        QTest::newRow("invalid in a nested string")
            << QByteArray("{\"a\":{\"b\":[\"" + run + "\xf5\x80\x80\x80\"]}}");
        QTest::newRow("lone continuation outside strings") << QByteArray("{\"a\":1\x80}");
        QTest::newRow("bare word") << QByteArray("{\"a\":nul}");
        QTest::newRow("string followed by a colon") << QByteArray("{\"a\":\"x\":\"y\"}");
        QTest::newRow("colon in a nested array") << QByteArray("{\"a\":[\"x\":1]}");
        QTest::newRow("empty") << QByteArray("");
    }
    void rejectsBrokenJson() {
        QFETCH(QByteArray, json);
        QVERIFY(!Record::fromJson(json));
    }

    // Lines read together must each hold exactly their own object, as when read one by one.
    void readsRecordLinesInBatches_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArrayList>("records"); // empty when the text must be refused
        QTest::addColumn<qsizetype>("used");
        QTest::newRow("letters and white space")
            << QByteArray("I {\"a\":1} \r\nC{\"b\":[1,{\"c\":\"\\u00e9\"}]}\nI{}")
            << QByteArrayList{"I{\"a\":1}", "C{\"b\":[1,{\"c\":\"\\u00e9\"}]}", "I{}"}
            << qsizetype(41);
        QTest::newRow("stops at a line of another kind")
            << QByteArray("I{\"a\":1}\n1700\nI{}") << QByteArrayList{"I{\"a\":1}"} << qsizetype(9);
        QTest::newRow("two objects on a line")
            << QByteArray("I{\"a\":1},{\"b\":2}\nI{}") << QByteArrayList{} << qsizetype(-1);
        QTest::newRow("a string running into the next line")
            << QByteArray("I{\"a\":\"x\nI\",\"b\":1}") << QByteArrayList{} << qsizetype(-1);
        QTest::newRow("an object over two lines")
            << QByteArray("I{\"a\":\nI1}") << QByteArrayList{} << qsizetype(-1);
        QTest::newRow("a bracket after the object")
            << QByteArray("I{\"a\":1}]\nI{}") << QByteArrayList{} << qsizetype(-1);
        QTest::newRow("a line with no object")
            << QByteArray("I{}\nI \nI{}") << QByteArrayList{} << qsizetype(-1);
        QTest::newRow("a fault in the last line")
            << QByteArray("I{}\nI{\"a\":tru}") << QByteArrayList{} << qsizetype(-1);
        QTest::newRow("invalid UTF-8")
            << QByteArray("I{}\nI{\"a\":\"\xff\"}\nI{}") << QByteArrayList{} << qsizetype(-1);
        // More lines than one pass of the parser takes.
        QByteArray many;
        QByteArrayList manyRecords;
        for (int i = 0; i < 3000; ++i) {
            const QByteArray object = "{\"name\":\"" + QByteArray(100, 'a' + i % 26) +
                                      "\",\"num\":" + QByteArray::number(i) + "}";
            many += (i % 7 ? "I" : "C") + object + "\n";
            manyRecords.append((i % 7 ? "I" : "C") + object);
        }
        QTest::newRow("many lines") << many << manyRecords << many.size();
        QByteArray cut = many;
        cut.insert(cut.size() - 40, "\x80");
        QTest::newRow("many lines, a fault near the end")
            << cut << QByteArrayList{} << qsizetype(-1);
    }
    void readsRecordLinesInBatches() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArrayList, records);
        QFETCH(qsizetype, used);
        QByteArrayList got;
        const qsizetype read = parseJsonLines(text, "IC", [&](char letter, Record &&r, qsizetype) {
            got.append(letter + r.toJson());
            return true;
        });
        QCOMPARE(read, used);
        if (used >= 0)
            QCOMPARE(got, records);
    }

    void recordLinesStopWhenRefused() {
        const QByteArray text = "I{\"a\":1}\nC{\"b\":22}\nI{}\n";
        QList<qsizetype> lengths;
        const qsizetype read = parseJsonLines(text, "IC", [&](char letter, Record &&, qsizetype n) {
            lengths.append(n);
            return letter == 'I';
        });
        QCOMPARE(read, -1);
        QCOMPARE(lengths, (QList<qsizetype>{7, 8}));
    }

    void readsEveryCharacterForm() {
        const QByteArray run(20, 'x');
        const QByteArray json = "{\"" + run + "\xc3\xa9\":\"" + run +
                                "\xe2\x82\xac\\t\xf0\x9f\x8e\xac" + run +
                                "\",\"n\":{\"k\":[\"\xd8\xb9" + run + "\"]}}";
        const auto r = Record::fromJson(json);
        QVERIFY(r);
        QCOMPARE(r->text(QString::fromUtf8(run + "\xc3\xa9")),
                 QString::fromUtf8(run + "\xe2\x82\xac\t\xf0\x9f\x8e\xac" + run));
        QCOMPARE(r->toJson(), json);
    }

    void slimKeepsListFieldsOnly() {
        const QByteArray json =
            "{\"num\":1,\"name\":\"A\",\"stream_type\":\"live\",\"stream_id\":\"22\","
            "\"epg_channel_id\":null,\"tv_archive\":true,\"rating\":null,"
            "\"category_ids\":[1,2],\"info\":{\"x\":1},\"added\":\"15\",\"x\":false,"
            "\"container_extension\":\"mkv\",\"genre\":false}";
        const auto r = parseJsonObject(json, ParseMode::Slim);
        QVERIFY(r);
        QCOMPARE(r->toJson(), QByteArray("{\"num\":1,\"name\":\"A\",\"stream_id\":\"22\","
                                         "\"tv_archive\":\"1\",\"added\":\"15\","
                                         "\"container_extension\":\"mkv\",\"genre\":\"0\"}"));
    }

    void slimCutsLongPlots_data() {
        QTest::addColumn<QString>("plot");
        QTest::addColumn<QString>("expected");
        const QString a300(300, 'a');
        QTest::newRow("300 kept") << a300 << a300;
        QTest::newRow("301 cut") << a300 + "b" << a300 + QChar(0x2026);
        const QString accents = QString(299, 'x') + QString::fromUtf8("éé");
        QTest::newRow("two-byte character not split")
            << accents << QString(299, 'x') + QString::fromUtf8("é…");
        const QString emoji = QString(299, 'x') + QString::fromUtf8("🎬🎬");
        QTest::newRow("four-byte character not split")
            << emoji << QString(299, 'x') + QString::fromUtf8("🎬…");
    }
    void slimCutsLongPlots() {
        QFETCH(QString, plot);
        QFETCH(QString, expected);
        QByteArray json = "{\"plot\":";
        appendJsonString(json, plot.toUtf8());
        json += "}";
        const auto r = parseJsonObject(json, ParseMode::Slim);
        QVERIFY(r);
        QCOMPARE(r->text(key::plot), expected);
    }

    void validatesUtf8InPieces_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ascii") << QByteArray("hello world, plain text") << true;
        QTest::newRow("mixed") << QByteArray("caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x8e\xac!") << true;
        QTest::newRow("lone continuation") << QByteArray("ab\x80") << false;
        QTest::newRow("overlong") << QByteArray("\xc0\xaf") << false;
        QTest::newRow("surrogate") << QByteArray("\xed\xa0\x80") << false;
        QTest::newRow("cut at end") << QByteArray("ab\xe6\x97") << false;
        QTest::newRow("latin1") << QByteArray("Caf\xe9 au lait") << false;
        QTest::newRow("above max") << QByteArray("\xf4\x90\x80\x80") << false;
        const QByteArray run(37, 'x');
        QTest::newRow("long runs, all forms")
            << run + "\xc2\x80" + run + "\xe0\xa0\x80\xef\xbf\xbf" + run + "\xf0\x90\x80\x80" +
                   run + "\xf4\x8f\xbf\xbf"
            << true;
        QTest::newRow("overlong three bytes after a run") << run + "\xe0\x9f\xbf" << false;
        QTest::newRow("bad byte deep in a run") << run + run + "\xff" + run << false;
        QTest::newRow("a lead where a continuation belongs") << QByteArray("a\xf3\xf3xyz") << false;
    }
    void validatesUtf8InPieces() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QCOMPARE(isValidUtf8(bytes), valid);
        // Every way of cutting the bytes in three pieces gives the same answer, and the piece
        // that brings a fault is the one that fails.
        const auto canBegin = [&](qsizetype n) { return Utf8Validator().feed(bytes.first(n)); };
        for (qsizetype i = 0; i <= bytes.size(); ++i) {
            for (qsizetype j = i; j <= bytes.size(); ++j) {
                Utf8Validator v;
                bool ok = true;
                qsizetype start = 0;
                for (const qsizetype end : {i, j, bytes.size()}) {
                    ok = v.feed(bytes.sliced(start, end - start));
                    QCOMPARE(ok, canBegin(end));
                    if (!ok)
                        break;
                    start = end;
                }
                QCOMPARE(ok && v.finish(), valid);
            }
        }
    }

    // Records left without any field, by each road that leads there.
    void emptyRecords() {
        QCOMPARE(Record::fromJson("{}")->toJson(), QByteArray("{}"));
        QCOMPARE(Record::fromJson("{\"name\":1,\"name\":2}")->toJson(), QByteArray("{\"name\":2}"));
        QCOMPARE(parseJsonObject("{\"x\":1,\"name\":1,\"name\":{}}", ParseMode::Slim)->toJson(),
                 QByteArray("{}"));
        QCOMPARE(Record::fromJsonObject(QJsonObject()).toJson(), QByteArray("{}"));
        Record r = *Record::fromJson("{\"name\":\"x\"}");
        r.remove(u"name");
        QVERIFY(r.isEmpty());
        QCOMPARE(r.toJson(), QByteArray("{}"));
    }

    void keepsByteOrderMarks() {
        const QString bom(QChar(0xfeff));
        const QByteArray json =
            "{\"\xef\xbb\xbfkey\":\"\xef\xbb\xbfvalue\",\"v\":\"\\ufeff\\ufeffx\"}";
        const auto r = Record::fromJson(json);
        QVERIFY(r);
        QCOMPARE(r->keys(), (QStringList{bom + "key", "v"}));
        QCOMPARE(r->text(r->keys().first()), bom + "value");
        QCOMPARE(r->text(u"v"), bom + bom + "x");
        QCOMPARE(r->toJsonObject().value(bom + "key"), QJsonValue(bom + "value"));
        Record edited = *r;
        edited.set(u"v", bom + "y");
        QCOMPARE(edited.text(u"v"), bom + "y");
    }

    // Names from providers cannot fill the table of names for good, nor merge once it is
    // full: past its capacity, and for long names, each record keeps the names itself.
    void boundsTheKeyTable() {
        const auto fill = [](int i) {
            return "{\"fill_" + QByteArray::number(i) + "\":" + QByteArray::number(i) +
                   ",\"name\":\"n\"}";
        };
        QList<Record> records;
        for (int i = 0; i < Keys::kCapacity + 300; ++i)
            records.append(*Record::fromJson(fill(i)));
        QCOMPARE(Keys::count(), Keys::kCapacity);
        for (int i = 0; i < records.size(); ++i) {
            QCOMPARE(records[i].toJson(), fill(i));
            QCOMPARE(records[i].text(QStringLiteral("fill_%1").arg(i)), QString::number(i));
        }
        QVERIFY(!records.last().contains(QStringLiteral("fill_%1").arg(records.size() - 2)));

        const QByteArray same = "\"" + QByteArray(20, 's') + "\"";
        QByteArray many = "{";
        for (int i = 0; i < 10; ++i)
            many += "\"late_" + QByteArray::number(i) + "\":" + same + ",\"" +
                    Keys::utf8(quint16(i)) + "\":" + same + ",";
        many += "\"late_0\":3,\"" + QByteArray(300, 'k') + "\":[1]}";
        Record r = *Record::fromJson(many);
        QCOMPARE(r.size(), 21);
        QCOMPARE(r.text(u"late_0"), "3");
        QCOMPARE(r.text(u"late_9"), QString(20, 's'));
        QCOMPARE(r.text(key::title), QString(20, 's'));
        QCOMPARE(r.text(QString(300, 'k')), "[1]");
        QCOMPARE(QJsonDocument::fromJson(r.toJson()), QJsonDocument::fromJson(many));
        r.set(u"late_1", "one");
        r.setNumber(u"late_new", 5);
        r.remove(u"late_2");
        QCOMPARE(r.text(u"late_1"), "one");
        QCOMPARE(r.toInt(u"late_new"), 5);
        QVERIFY(!r.contains(u"late_2"));
        QCOMPARE(r.size(), 21);
        QCOMPARE(Record::fromJsonObject(r.toJsonObject()).toJsonObject(), r.toJsonObject());
        QCOMPARE(Keys::count(), Keys::kCapacity);
    }

    void categoriesKeepIdAndName() {
        const Category c("7", "News");
        QCOMPARE(c.id(), "7");
        QCOMPARE(c.name(), "News");
        QCOMPARE(c.toJson(), QByteArray("{\"category_id\":\"7\",\"category_name\":\"News\"}"));
    }
};

QTEST_GUILESS_MAIN(RecordTest)
#include "record_test.moc"
