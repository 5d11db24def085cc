/*
 * Checks the conversion between an entry's text and its binary form as the catalog stores it:
 * WritePostprocess turns text into bytes, ReadPostprocess turns bytes back into text, and each
 * sets the entry's valid flags and error code. TPipelineOptions choose the converter, as
 * ConverterName shows, and a failing write reports code, line and message through
 * TConversionFailure.
 */
#include "app/core/ConversionPipeline.h"

#include "converters/Processors.h"

#include <gtest/gtest.h>

using namespace zlv;
using namespace Qt::StringLiterals;

namespace {

class TestCatalog : public TDeviceCatalog {
public:
    TestCatalog() { SetMaxProgNum(100); }

    // Adds an entry at the end and returns its index; a null binary, the default, leaves it
    // without a binary form, while any non-null array, even of zeros, becomes p_buffer with
    // prog_size and the binary flag set.
    int add(QStringList text, bool need_p_proc = true, QByteArray binary = {}) {
        TDevCatalogEntry ce;
        ce.cat_num = -1;
        ce.need_p_proc = need_p_proc;
        ce.text = std::make_shared<QStringList>(std::move(text));
        ce.file_txt_valid = true;
        if (!binary.isNull()) {
            ce.prog_size = static_cast<uint32_t>(binary.size());
            ce.p_buffer = std::make_shared<QByteArray>(std::move(binary));
            ce.file_bin_valid = true;
        }
        EXPECT_TRUE(AddCatalogEntry(ce));
        return CatalogCount() - 1;
    }
};

const QStringList kShaft = {u"%"_s, u"N1 G90 G17"_s, u"N2 T1 S1200 M03"_s, u"N3 G00 X42 Z2"_s};

// Records every position the pipeline reports, so the test can check the final 0.
struct Positions : TProgress {
    std::vector<int> seen;
    void SetPosition(int p) override { seen.push_back(p); }
};

} // namespace

// processor_type 1 wins over vz_200, which is still true when the type is set; a type with no
// converter gives -.
TEST(ConverterName, ByProjectType) {
    TPipelineOptions o;
    EXPECT_EQ(ConverterName(o), u"2C42/2Р22"_s);
    o.vz_200 = true;
    EXPECT_EQ(ConverterName(o), u"2C42 ВЗ-20х"_s);
    o.processor_type = 1;
    EXPECT_EQ(ConverterName(o), u"НЦ-31/МС-2109"_s);
    o.processor_type = 7;
    EXPECT_EQ(ConverterName(o), u"-"_s);
}

// Text to binary and back through the catalog, with the flags each step leaves.
TEST(ConversionPipeline, WriteThenReadRoundTripsWithTheirFlags) {
    TestCatalog catalog;
    const int item = catalog.add(kShaft);
    TPipelineOptions options;
    TConversionFailure failure;
    Positions progress;
    ASSERT_TRUE(WritePostprocess(catalog, item, options, &progress, failure));
    TDevCatalogEntry e = catalog.Catalog(item);
    EXPECT_TRUE(e.file_bin_valid);
    EXPECT_TRUE(e.file_txt_valid); // untouched by the write
    EXPECT_EQ(e.file_error_code, feOK);
    ASSERT_TRUE(e.p_buffer);
    int size = 0;
    // The expected bytes come from the converter itself: the first call gives the size, then
    // CopyConversionResult copies that many bytes out.
    ASSERT_TRUE(Write2C42(kShaft, true, true, nullptr, size));
    QByteArray expected(size, '\0');
    ASSERT_TRUE(CopyConversionResult(reinterpret_cast<uint8_t*>(expected.data()), size));
    EXPECT_EQ(*e.p_buffer, expected);
    EXPECT_EQ(e.prog_size, static_cast<uint32_t>(size));
    EXPECT_FALSE(progress.seen.empty());
    // Progress ends at 0 when the write finishes.
    EXPECT_EQ(progress.seen.back(), 0);

    // The read must refill the shared text list in place rather than swap the pointer, so holders
    // of the old pointer see the new lines.
    const auto shared_text = e.text;
    ASSERT_TRUE(ReadPostprocess(catalog, item, options, nullptr));
    e = catalog.Catalog(item);
    EXPECT_TRUE(e.file_txt_valid);
    EXPECT_EQ(e.text, shared_text);             // the same list, refilled
    EXPECT_EQ(e.text->value(1), u"N1G90G17"_s); // spaces deleted on writing
}

// The bad character is on the third line, so line numbers count from 1; the failure keeps the old
// buffer and size and only marks the binary invalid with feProcessError.
TEST(ConversionPipeline, FailedWriteKeepsTheOldBinaryAndReportsTheLine) {
    TestCatalog catalog;
    const QByteArray old_binary("\x01\x02\x03", 3);
    const int item = catalog.add({u"N1"_s, u"N2"_s, u"G1 Ж"_s}, true, old_binary);
    TConversionFailure failure;
    EXPECT_FALSE(WritePostprocess(catalog, item, {}, nullptr, failure));
    const TDevCatalogEntry e = catalog.Catalog(item);
    EXPECT_EQ(failure.code, cecBadChar);
    EXPECT_EQ(failure.line, 3);
    EXPECT_EQ(failure.message, u"Неверный символ"_s);
    EXPECT_FALSE(e.file_bin_valid);
    EXPECT_EQ(e.file_error_code, feProcessError);
    EXPECT_EQ(*e.p_buffer, old_binary);
    EXPECT_EQ(e.prog_size, 3u);

    // An НЦ-31 program numbering two frames into one slot.
    const int nc = catalog.add({u"N0 G1 X1"_s, u"N0 X2"_s});
    TPipelineOptions o;
    o.processor_type = 1;
    // The failure object is reused; each failing write overwrites its message and line.
    EXPECT_FALSE(WritePostprocess(catalog, nc, o, nullptr, failure));
    EXPECT_EQ(failure.message, u"Неверный номер кадра"_s);
    EXPECT_EQ(failure.line, 2);

    o.processor_type = 5; // no converter at all
    EXPECT_FALSE(WritePostprocess(catalog, nc, o, nullptr, failure));
    EXPECT_EQ(failure.message, u"Ошибка преобразования"_s);
}

// Without processing nothing converts: the binary flag is cleared by the write, the text flag by
// the read, and nothing else changes.
TEST(ConversionPipeline, WithoutProcessingOnlyTheFlagsAreCleared) {
    // Either the project's need_proc or the entry's need_p_proc off is enough to skip conversion.
    struct Case {
        const char* what;
        bool need_proc, need_p_proc;
    };
    for (const Case& c : {Case{"project off", false, true}, Case{"entry off", true, false}}) {
        SCOPED_TRACE(c.what);
        TestCatalog catalog;
        const int item = catalog.add(kShaft, c.need_p_proc, QByteArray("\x11\x22", 2));
        TPipelineOptions o;
        o.need_proc = c.need_proc;
        TConversionFailure failure;
        EXPECT_FALSE(WritePostprocess(catalog, item, o, nullptr, failure));
        EXPECT_FALSE(catalog.Catalog(item).file_bin_valid);
        EXPECT_EQ(catalog.Catalog(item).file_error_code, feOK);
        // The read fails too and clears only file_txt_valid; text and prog_size keep their values.
        EXPECT_FALSE(ReadPostprocess(catalog, item, o, nullptr));
        EXPECT_FALSE(catalog.Catalog(item).file_txt_valid);
        EXPECT_EQ(*catalog.Catalog(item).text, kShaft);
        EXPECT_EQ(catalog.Catalog(item).prog_size, 2u);
    }
}

// With no p_buffer the read fails without setting a processing error.
TEST(ConversionPipeline, ReadWithoutABinaryFormGivesNoText) {
    TestCatalog catalog;
    const int item = catalog.add(kShaft);
    EXPECT_FALSE(ReadPostprocess(catalog, item, {}, nullptr));
    EXPECT_FALSE(catalog.Catalog(item).file_txt_valid);
    EXPECT_EQ(catalog.Catalog(item).file_error_code, feOK);
}

// Unlike a skipped read, a failed conversion empties the text and sets feProcessError.
TEST(ConversionPipeline, FailedReadLeavesAnEmptyTextMarkedAsFailed) {
    TestCatalog catalog;
    // A ВЗ-20х entry whose bytes are no LDA stream.
    const int item = catalog.add(kShaft, true, QByteArray("\x00\x00\x00", 3));
    TPipelineOptions o;
    o.vz_200 = true;
    EXPECT_FALSE(ReadPostprocess(catalog, item, o, nullptr));
    const TDevCatalogEntry e = catalog.Catalog(item);
    EXPECT_FALSE(e.file_txt_valid);
    EXPECT_TRUE(e.text->isEmpty());
    EXPECT_EQ(e.file_error_code, feProcessError);
}
