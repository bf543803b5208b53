#include "modules/editor/LooksLikeMarkdown.h"

#include <QString>
#include <gtest/gtest.h>

TEST(LooksLikeMarkdown, TooShortTextIsPlain) {
    EXPECT_FALSE(LooksLikeMarkdown(QStringLiteral("#")));
    EXPECT_FALSE(LooksLikeMarkdown(QStringLiteral("**")));
}
