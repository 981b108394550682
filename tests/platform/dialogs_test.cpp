// The open-file dialog's filter, from the "description|patterns" form to Qt's form.
#include <gtest/gtest.h>

#include "platform/dialogs.h"

using namespace varudo;

namespace {

struct FilterCase {
    QString filter;
    QString expected;
};

TEST(Dialogs, FileFilterBecomesQtForm) {
    const FilterCase cases[] = {
        {QStringLiteral("图片文件(*.bmp;*.jpg;*.png;*.gif)|*.bmp;*.jpg;*.png;*.gif;*.jpge"),
         QStringLiteral("图片文件(*.bmp;*.jpg;*.png;*.gif) (*.bmp *.jpg *.png *.gif *.jpge)")},
        {QStringLiteral("全部|*.*"), QStringLiteral("全部 (*.*)")},
        {QStringLiteral("a|*.x;;*.y;"), QStringLiteral("a (*.x *.y)")},
        {QStringLiteral("no bar (*.bmp)"), QStringLiteral("no bar (*.bmp)")},
    };
    for (const FilterCase& c : cases) EXPECT_EQ(qt_file_filter(c.filter), c.expected) << c.filter.toStdString();
}

}  // namespace
