/*
 * Checks the default values of a new option store, its setters, and the message boxes it raises. A
 * RecordingBoxes object takes the place of the real boxes, keeps what was shown and hands back
 * queued answers.
 */
#include <gtest/gtest.h>

#include "RecordingBoxes.h"
#include "settings/OptionClass.h"

TEST(OptionClass, FreshStoreAndChangeOnlySetters)
{
    TOptionClass o;
    EXPECT_EQ(o.aktProfil(), -1);
    EXPECT_EQ(o.aktLinks(), "");
    EXPECT_EQ(o.aktRechts(), "");
    EXPECT_EQ(o.aktFilter(), "");
    EXPECT_EQ(o.CountLeft(), 0);
    EXPECT_EQ(o.CountRght(), 0);
    EXPECT_EQ(o.anzDatLeft + o.anzDatRght, 0);
    EXPECT_FALSE(o.AllowDelDir || o.AllowNewerFiles || o.AllowOverwriteWP || o.AllowHidden);

    o.SetaktProfil(3);
    o.SetaktProfil(3);
    EXPECT_EQ(o.aktProfil(), 3);
    // 2^40 does not fit in 32 bits, so a narrower counter would fail here.
    o.SetCountLeft(int64_t(1) << 40);
    EXPECT_EQ(o.CountLeft(), int64_t(1) << 40);
}

TEST(OptionClass, BoxCaptionsAndAnswers)
{
    RecordingBoxes boxes;
    TOptionClass o;
    o.ErrorBox("kaputt");
    boxes.answers = {6};
    EXPECT_EQ(o.QuestionBox(o.QuestLCopy()), 6);
    // The single queued answer is used up, so the recorder falls back to mrNo, expected as 7.
    EXPECT_EQ(o.QuestionBox("noch einmal?"), 7);
    ASSERT_EQ(boxes.shown.size(), 3u);
    EXPECT_EQ(boxes.shown[0].caption, "Kelvaron \u2014 Fehler");
    EXPECT_FALSE(boxes.shown[0].question);
    EXPECT_EQ(boxes.shown[1].caption, "Kelvaron");
    EXPECT_EQ(boxes.shown[1].text, "Alle selektierten Dateien von\nlinks nach rechts kopieren?");
}
