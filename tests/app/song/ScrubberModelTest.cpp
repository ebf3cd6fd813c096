// The position bar's model: what a new time changes (only the played part, the thumb and the
// accessibility value) against what the marks and the size change, and how it reads the marks the
// views hand it.

#include <QSignalSpy>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "app/song/transport/ScrubberModel.h"

namespace harmolade {
namespace {

QVariantMap span(double lower, double upper) { return {{"lower", lower}, {"upper", upper}}; }

ScrubberModel& fullBar(ScrubberModel& model) {
    model.setWidth(620);
    model.setHeight(30);
    model.setDuration(220);
    return model;
}

TEST(ScrubberModel, ATimeMovesOnlyThePlayedPartTheThumbAndTheValue) {
    ScrubberModel model;
    fullBar(model);
    model.setTricky({QVariantMap{{"start", 10.0}, {"end", 20.0}}});
    QSignalSpy layouts(&model, &ScrubberModel::layoutChanged);
    QSignalSpy times(&model, &ScrubberModel::timeChanged);
    QSignalSpy values(&model, &ScrubberModel::accessibleValueChanged);

    model.setTime(65.2);
    model.setTime(65.4);  // the same whole second: the value text stays
    EXPECT_EQ(layouts.count(), 0);
    EXPECT_EQ(times.count(), 2);
    EXPECT_EQ(values.count(), 1);
    EXPECT_EQ(model.accessibleValue(), "1:05 of 3:40");
    EXPECT_NEAR(model.played().width(), 65.4 / 220 * 600, 1e-9);
    EXPECT_NEAR(model.thumb().center().x(), 10 + 65.4 / 220 * 600, 1e-9);
    EXPECT_EQ(model.thumb().size(), QSizeF(20, 20));

    model.setWidth(320);
    EXPECT_EQ(layouts.count(), 1);
    ASSERT_EQ(model.trickyShapes().size(), 1);
    EXPECT_NEAR(model.trickyShapes()[0].toMap().value("width").toDouble(), 10.0 / 220 * 300, 1e-9);
}

TEST(ScrubberModel, ReadsTheMarksAsTheViewsHandThemIn) {
    ScrubberModel model;
    fullBar(model);
    model.setLoop(QVariant());
    EXPECT_FALSE(model.hasLoop());
    model.setLoop(span(100, 100.01));
    EXPECT_TRUE(model.hasLoop());
    EXPECT_EQ(model.loopShape().width(), 4);
    EXPECT_EQ(model.loopShape().height(), 14);
    EXPECT_EQ(model.loopLineWidth(), 1.5);

    model.setSyncPoints({QVariantMap{{"audioTime", 50.0}, {"automatic", true}}, QVariantMap{{"audioTime", 60.0}},
                         QVariantMap{{"audioTime", 70.0}, {"automatic", false}}});
    ASSERT_EQ(model.syncShapes().size(), 3);
    const auto automatic = model.syncShapes()[0].toMap();
    EXPECT_EQ(automatic.value("width").toDouble(), 2);
    EXPECT_EQ(automatic.value("height").toDouble(), 4);
    EXPECT_DOUBLE_EQ(automatic.value("opacity").toDouble(), 0.35);
    for (int i : {1, 2}) {
        const auto manual = model.syncShapes()[i].toMap();
        EXPECT_EQ(manual.value("width").toDouble(), 3);
        EXPECT_EQ(manual.value("height").toDouble(), 7);
        EXPECT_EQ(manual.value("opacity").toDouble(), 1);
    }
    // Below the bar: centred 14 under the centre line.
    EXPECT_EQ(model.syncShapes()[1].toMap().value("y").toDouble(), 13 + 14 - 3.5);

    model.setSectionStarts({0.5, 0.51, QString("not a time")});
    EXPECT_EQ(model.notchShapes().size(), 1);
}

TEST(ScrubberModel, TheCompactBarNeitherDragsNorAdjusts) {
    ScrubberModel model;
    fullBar(model);
    model.setTime(238);
    EXPECT_DOUBLE_EQ(model.adjusted(1).toDouble(), 220);
    EXPECT_DOUBLE_EQ(model.dragValue(5).toDouble(), 0);
    EXPECT_DOUBLE_EQ(model.dragValue(700).toDouble(), 220);

    model.setCompact(true);
    model.setHeight(7);
    EXPECT_FALSE(model.hasThumb());
    EXPECT_FALSE(model.adjusted(1).isValid());
    EXPECT_FALSE(model.dragValue(100).isValid());
    EXPECT_EQ(model.track().height(), 3);

    // Not loaded: drawn as 0.1 s long, so everything sits at the ends.
    model.setDuration(0);
    EXPECT_EQ(model.played().width(), 620);
    EXPECT_EQ(model.accessibleValue(), "3:58 of 0:00");
}

}  // namespace
}  // namespace harmolade
