/*
 * Paints small PNG pictures from nothing but a seed number, with no image files and no random
 * source, so one seed gives the same picture each time. The public functions pick a size and
 * colours, fill an image pixel by pixel and hand it to one shared encoder. No state is kept
 * between calls.
 */
#include "artwork.h"

#include <QBuffer>
#include <QColor>
#include <QImage>

#include <cmath>

namespace zelto::devpanel::artwork {

namespace {

// The buffer writes straight into the byte array through its pointer, so the array is declared
// first and outlives it.
QByteArray encode(const QImage &image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Steps of 47 share no factor with 360, so seeds 0 to 359 all get different hues; seed 1 with
// shift 40 gives 87. Seeds must not be negative, since the remainder would then be negative too
// and no valid hue.
QColor hue(int seed, int shift, int saturation, int value) {
    return QColor::fromHsv((seed * 47 + shift) % 360, saturation, value);
}

// Blends red, green and blue separately; t of 0 gives a and 1 gives b.
QRgb mix(QRgb a, QRgb b, double t) {
    const auto blend = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
    return qRgb(blend(qRed(a), qRed(b)), blend(qGreen(a), qGreen(b)), blend(qBlue(a), qBlue(b)));
}

// A sky fading into a sea below a horizon, with a round sun: enough to tell pictures apart
// and to see that a picture, not a placeholder, is shown.
QImage scene(int width, int height, int seed) {
    const QRgb skyTop = hue(seed, 0, 160, 90).rgb();
    const QRgb skyLow = hue(seed, 40, 120, 230).rgb();
    const QRgb sea = hue(seed, 200, 170, 110).rgb();
    const QRgb sun = hue(seed, 60, 90, 255).rgb();
    const int horizon = height * 62 / 100;
    // The sun takes one of five places, from 25% to 73% of the width.
    const double sunX = width * (0.25 + (seed % 5) * 0.12);
    const double sunY = horizon - height * 0.16;
    // The radius is at most 12% of the height while the centre sits 16% above the horizon, so the
    // disc stays clear of the sea.
    const double sunR = std::min(width, height) * 0.12;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        // RGB32 stores one QRgb per pixel, which is what makes this cast valid.
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const QRgb ground = y < horizon
                                ? mix(skyTop, skyLow, double(y) / horizon)
                                : mix(sea, skyTop, double(y - horizon) / (height - horizon));
        for (int x = 0; x < width; ++x) {
            const double d = std::hypot(x - sunX, y - sunY);
            line[x] = y < horizon && d < sunR ? sun : ground;
        }
    }
    return image;
}

} // namespace

QByteArray poster(int seed) {
    return encode(scene(300, 450, seed));
}

QByteArray backdrop(int seed) {
    // Adding 3 turns the hues by 141 degrees and moves the sun, so a backdrop differs from the
    // poster of the same seed.
    return encode(scene(960, 540, seed + 3));
}

QByteArray portrait(int seed) {
    const int size = 128;
    const QRgb ground = hue(seed, 120, 80, 200).rgb();
    const QRgb figure = hue(seed, 300, 60, 80).rgb();
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size; ++x) {
            const bool head = std::hypot(x - 64.0, y - 50.0) < 22;
            // Dividing by 1.6 widens a circle of radius 36 into an ellipse reaching 57.6 pixels to
            // each side. Its top row is 89 and the head ends at row 71, so ground shows between
            // them.
            const bool shoulders = y > 80 && std::hypot((x - 64.0) / 1.6, y - 124.0) < 36;
            line[x] = head || shoulders ? figure : ground;
        }
    }
    return encode(image);
}

} // namespace zelto::devpanel::artwork
