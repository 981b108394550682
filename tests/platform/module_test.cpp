// Finding and loading the program's modules: where they are looked for, and what a missing
// module or entry point gives.
#include "platform/module.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "picture/correction_module.h"
#include "platform/printer_module.h"

namespace varudo::test {
namespace {

using imaging::kCorrectionModule;
using imaging::kStraightenEntry;

TEST(Module, IsLookedForBesideTheProgramFirst) {
    const QStringList folders = module_folders();
    ASSERT_FALSE(folders.isEmpty());
    EXPECT_EQ(QDir(folders.front()).canonicalPath(), QDir(QCoreApplication::applicationDirPath()).canonicalPath());
}

TEST(Module, EntryPointsOfTheProgramsModulesAreFoundAndStayTheSame) {
    const std::pair<const char*, const char*> entries[] = {{kCorrectionModule, kStraightenEntry},
                                                           {kPrintModule, kNewPrinterEntry}};
    for (const auto& [module, entry] : entries) {
        QString error;
        void* first = module_entry(module, entry, &error);
        EXPECT_NE(first, nullptr) << qPrintable(error);
        EXPECT_EQ(module_entry(module, entry), first) << module;
    }
}

TEST(Module, MissingModuleOrEntryGivesNothingAndSaysWhy) {
    QString error;
    EXPECT_EQ(module_entry("varudo-nowhere.so", "anything", &error), nullptr);
    for (const QString& folder : module_folders())
        EXPECT_TRUE(error.contains(QDir(folder).filePath(QStringLiteral("varudo-nowhere.so")))) << qPrintable(error);
    // Asked again, the answer stays the same.
    QString again;
    EXPECT_EQ(module_entry("varudo-nowhere.so", "anything", &again), nullptr);
    EXPECT_EQ(again, error);

    EXPECT_EQ(module_entry(kCorrectionModule, "varudo_no_such_entry", &error), nullptr);
    EXPECT_TRUE(error.contains(QLatin1String("varudo_no_such_entry"))) << qPrintable(error);
    // Only the entry point is visible: the module's own functions are not.
    EXPECT_EQ(module_entry(kCorrectionModule, "_ZN6varudo7imaging9find_skewERKN2cv3MatE"), nullptr);
}

}  // namespace
}  // namespace varudo::test
