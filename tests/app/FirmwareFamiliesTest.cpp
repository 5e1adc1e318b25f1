#include "app/FirmwareFamilies.h"

#include <gtest/gtest.h>

namespace {

// Each row is found by its own name in any case, and only by it: a word the table does not know
// finds no row, and the program then takes the Conexant family, as the host has always had it.
TEST(FirmwareFamilies, EachRowIsFoundByItsNameAloneAndAnyOtherWordMeansConexant) {
    const QList<updater::FirmwareFamily>& families = app::firmwareFamilies();
    ASSERT_EQ(families.size(), 2);
    for (const updater::FirmwareFamily& family : families) {
        EXPECT_EQ(updater::findFamily(families, family.name.toUpper()), &family);
        EXPECT_EQ(updater::findFamily(families, family.name + "2"), nullptr);
    }
    for (const QString& other : {QString(), QString("realtek")}) {
        EXPECT_EQ(updater::findFamily(families, other), nullptr);
        EXPECT_EQ(app::firmwareFamily(other).name, "conexant");
    }
    EXPECT_EQ(app::firmwareFamily("Avnera").name, "avnera");
}

} // namespace
