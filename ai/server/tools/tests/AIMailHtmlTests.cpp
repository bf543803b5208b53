// get_mail on a message whose only body is HTML: the text is made on the
// user-interface thread by the program's HTML-to-text routine.
#include "AIMailToolFixture.h"

#include "testing/ZoneScope.h"

#include <gtest/gtest.h>

using namespace vexatest;

TEST_F(AIMailToolsTest, anHtmlBodyIsTurnedIntoText) {
    TZoneScope Zone("Europe/Berlin");
    const qint64 Id = NewMessage("Html", "<html><head><style>p{color:red}</style><script>alert(1)</script></head>"
                                         "<body><p>Hello <b>there</b></p><img src=\"http://example.invalid/x.png\">"
                                         "<p>Second</p></body></html>",
                                 3, 0, "text/html");
    const QJsonObject R = Result("get_mail", {{"id", QString::number(Id)}});
    const QString Body = R.value("body").toString();
    EXPECT_TRUE(Body.startsWith("Hello there")) << Body.toStdString();
    EXPECT_TRUE(Body.contains("Second")) << Body.toStdString();
    EXPECT_FALSE(Body.contains("alert")) << Body.toStdString();
    EXPECT_FALSE(Body.contains("color")) << Body.toStdString();
    EXPECT_FALSE(Body.contains("<")) << Body.toStdString();
}
