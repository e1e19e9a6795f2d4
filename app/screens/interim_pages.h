#pragma once

#include "models/content_item.h"
#include "models/types.h"
#include "screens/section_lists.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelto {

class Navigator;
class Source;

// Everything the browser hands to a player page for one title or channel.
struct PlayRequest {
    QString url;
    QString title;
    bool live = false;
    QString key;
    QString image;
    qint64 startMs = 0;
    QStringList alts;
    // The channel list a live channel was picked from, and where it stands in it (-1: none).
    std::shared_ptr<const SectionKeys> channelKeys;
    std::vector<quint32> channels;
    int channelIndex = -1;
    std::optional<QJsonObject> favEntry;
    std::optional<QString> seriesId;
    QString seriesName;
    QString profileId;
};

} // namespace zelto
