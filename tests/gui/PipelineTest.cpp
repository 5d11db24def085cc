// Conversion on selection, the two check commands, the hex view and the settings command.

#include "CatalogTestSupport.h"

#include "app/ProgressForm.h"
#include "converters/Processors.h"
#include "platform/Cp1251.h"

#include <QAction>
#include <QLabel>
#include <QSlider>
#include <QTextBlock>

using namespace zlv;
using namespace zlv::test;
using namespace Qt::StringLiterals;

namespace {

// Each test builds a window with openWithCatalog, fills its rows through addFiles and then reads
// script->shown to see which dialogs the window put up, in order.
class PipelineTest : public CatalogWindowTest {
protected:
    // Text programs from the given texts, in rows 0, 1, …
    std::unique_ptr<TZLV_main_form> openWithTexts(const std::vector<QByteArray>& texts) {
        // Each text goes to its own file p0.txt, p1.txt, …, added in one call, so row i holds
        // texts[i]; with no texts addFiles is not called at all.
        auto w = openWithCatalog();
        QStringList paths;
        for (size_t i = 0; i < texts.size(); ++i)
            paths << writeFile(u"p%1.txt"_s.arg(i), texts[i]);
        if (!paths.isEmpty()) addFiles(*w, paths);
        return w;
    }
    // Only Inform dialogs are kept, in the order shown, so questions asked on the way do not shift
    // the indexes the tests compare.
    std::vector<const TShownDialog*> informs() const {
        std::vector<const TShownDialog*> out;
        for (const TShownDialog& d : script->shown)
            if (d.kind == TShownDialog::Inform) out.push_back(&d);
        return out;
    }
};

// A program that checks without error, with CRLF line ends; the editor shows it back with plain \n
// ends and no empty last line.
const QByteArray kGood = "%\r\nN1 G90 G17\r\nN2 T1 S1200 M03\r\n";
// Its third line (block number 2, counting from zero) holds a Cyrillic letter the check refuses;
// the source text is turned into UTF-8 bytes here.
const QByteArray kBadLine3 = QStringLiteral(u"N1\r\nN2\r\nG1 Ж\r\n").toUtf8();

TEST_F(PipelineTest, CheckingAProgramWithABadCharacterSelectsItsLine) {
    auto w = openWithTexts({kGood, kBadLine3});
    // Row 1 is the bad program: the check must name the bad character, select the whole third line
    // in the editor and mark the entry as failed (error code, binary form invalid, grid text
    // "!2"), while the editor text itself counts as unchanged.
    select(*w, 1, 1);
    w->CheckFileAction->trigger();
    const auto shown = informs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->caption, u"Проверка"_s);
    EXPECT_EQ(shown[0]->text, u"Неверный символ"_s);
    EXPECT_EQ(w->Memo1->textCursor().selectedText(), u"G1 Ж"_s);
    EXPECT_EQ(w->Memo1->textCursor().selectionStart(),
              w->Memo1->document()->findBlockByNumber(2).position());
    EXPECT_FALSE(w->text_changed);
    EXPECT_EQ(row(*w, 1).value(0), u"!2"_s);
    EXPECT_EQ(w->catalog()->Catalog(1).file_error_code, feProcessError);
    EXPECT_FALSE(w->catalog()->Catalog(1).file_bin_valid);

    // The progress window showed the converter and is gone again, Cancel usable again.
    EXPECT_FALSE(w->ProgressForm->isVisible());
    // The progress window is hidden again but keeps its last title and label, which is how the
    // test sees that it showed the converter.
    EXPECT_EQ(w->ProgressForm->windowTitle(), u"Обработка..."_s);
    EXPECT_EQ(w->ProgressForm->Label1->text(), u"2C42/2Р22"_s);
    EXPECT_TRUE(w->ProgressForm->Button1->isEnabled());
}

TEST_F(PipelineTest, CheckingTakesTheEditorsTextAfterAsking) {
    auto w = openWithTexts({kGood});
    select(*w, 0, 0);
    // The editor now differs from the stored entry; Cancel must leave the entry's second line as
    // it was and run no check, while Ok must first store the editor lines, then convert.
    w->Memo1->setPlainText(u"%\nN1 G90"_s);
    w->text_changed = true;
    script->answers = {QMessageBox::Cancel};
    w->CheckFileAction->trigger();
    const TShownDialog* q = lastShown(TShownDialog::Ask);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->caption, u"Текст изменен"_s);
    EXPECT_EQ(q->text, u"Сохранить изменения и проверить?"_s);
    EXPECT_EQ(w->catalog()->Catalog(0).text->value(1), u"N1 G90 G17"_s);
    EXPECT_TRUE(informs().empty());

    script->answers = {QMessageBox::Ok};
    // Cleared before the second run so that project_changed being true at the end shows the save
    // step set it.
    w->project_changed = false;
    w->CheckFileAction->trigger();
    ASSERT_EQ(informs().size(), 1u);
    EXPECT_EQ(informs()[0]->text, u"Проверка прошла успешно."_s);
    const TDevCatalogEntry e = w->catalog()->Catalog(0);
    EXPECT_EQ(*e.text, (QStringList{u"%"_s, u"N1 G90"_s}));
    EXPECT_TRUE(e.file_bin_valid);
    // Column 4 of the grid follows the prog_size the conversion left in the entry.
    EXPECT_EQ(row(*w, 0).value(4), QString::number(e.prog_size));
    EXPECT_TRUE(w->project_changed);
    EXPECT_FALSE(w->text_changed);
}

TEST_F(PipelineTest, CheckingTheProjectStopsAtTheFirstFailureAndSkipsWhatNeedsNothing) {
    // Rows 0–2 are text and row 3 is binary: the walk converts row 0, fails on row 1 and stops, so
    // row 2 stays invalid and the window moves to row 1 and its bad line.
    auto w = openWithTexts({kGood, kBadLine3, kGood});
    // A binary program in row 3, which needs no conversion.
    addFiles(*w, {writeFile(u"b.bin"_s, "\x05\x06")}, false);
    w->CheckAllFilesAction->trigger();
    const auto shown = informs();
    ASSERT_EQ(shown.size(), 1u); // no success message after the failure
    EXPECT_EQ(shown[0]->text, u"Неверный символ"_s);
    EXPECT_TRUE(w->catalog()->Catalog(0).file_bin_valid);
    EXPECT_FALSE(w->catalog()->Catalog(2).file_bin_valid); // not reached
    EXPECT_EQ(w->cur_catalog_entry_num, 1);
    EXPECT_EQ(selection(*w), std::make_pair(1, 1));
    EXPECT_EQ(w->Memo1->textCursor().selectedText(), u"G1 Ж"_s);
    EXPECT_FALSE(w->StringGridSkip);

    // Fixed, the walk converts only what is still stale and reports success.
    *w->catalog()->Catalog(1).text = QStringList{u"N1"_s};
    // The shared buffer pointer is kept so that pointer equality, not byte equality, shows row 0
    // was skipped on the second walk.
    const auto first_binary = w->catalog()->Catalog(0).p_buffer;
    w->CheckAllFilesAction->trigger();
    ASSERT_EQ(informs().size(), 2u);
    EXPECT_EQ(informs()[1]->text, u"Проверка прошла успешно."_s);
    EXPECT_EQ(w->catalog()->Catalog(0).p_buffer, first_binary); // skipped: already valid
    // All four rows end valid, binary row 3 included, and its bytes stay exactly as written.
    for (int e = 0; e < 4; ++e)
        EXPECT_TRUE(w->catalog()->Catalog(e).file_bin_valid) << e;
    EXPECT_EQ(*w->catalog()->Catalog(3).p_buffer, QByteArray("\x05\x06"));
}

TEST_F(PipelineTest, WithoutProcessingTheProjectCheckConvertsNothing) {
    auto w = openWithTexts({kBadLine3});
    // With processing off the project check converts nothing, so even the bad program passes and
    // keeps feOK.
    w->need_proc = false;
    w->CheckAllFilesAction->trigger();
    ASSERT_EQ(informs().size(), 1u);
    EXPECT_EQ(informs()[0]->text, u"Проверка прошла успешно."_s);
    EXPECT_EQ(w->catalog()->Catalog(0).file_error_code, feOK);
}

TEST_F(PipelineTest, SelectingAProgramWithoutTextConvertsItsBinaryForm) {
    auto w = openWithTexts({kGood, kGood});
    select(*w, 0, 0);
    w->CheckFileAction->trigger();
    // After a first conversion the text is dropped and marked invalid, so column 3 shows "---";
    // selecting away and back makes the window rebuild the text from the binary form.
    w->catalog()->FileTxtValidClear(0);
    w->catalog()->Catalog(0).text->clear();
    w->FillCatalogGrid();
    EXPECT_EQ(row(*w, 0).value(3), u"---"_s);
    select(*w, 1, 1);
    select(*w, 0, 0);
    EXPECT_TRUE(w->catalog()->Catalog(0).file_txt_valid);
    EXPECT_EQ(w->Memo1->toPlainText(), u"%\nN1G90G17\nN2T1S1200M03"_s); // spaces were deleted
    // 27 matches the three rebuilt lines counted with two-byte line ends: 3 + 10 + 14.
    EXPECT_EQ(row(*w, 0).value(3), u"27"_s);
}

TEST_F(PipelineTest, TheHexViewShowsTheBinaryFormAndIsNeverTakenAsText) {
    auto w = openWithCatalog();
    QByteArray bytes;
    // Seventeen bytes from 0x30 up: one full row of sixteen in the hex view, then 0x40 alone on
    // the row with offset 000010.
    for (int i = 0; i < 17; ++i)
        bytes += char(i + 0x30);
    addFiles(*w, {writeFile(u"b.bin"_s, bytes)}, false);
    w->CheckBox2->setChecked(true);
    EXPECT_EQ(w->Memo1->toPlainText(),
              u"000000: 30 31 32 33 34 35 36 37 38 39 3A 3B 3C 3D 3E 3F \n000010: 40 "_s);
    EXPECT_TRUE(w->Memo1->isReadOnly());

    // Leaving with the hex text "changed" keeps the entry's own text.
    const QStringList text = *w->catalog()->Catalog(0).text;
    // A Yes is queued that would store a changed text view, so an unchanged entry text shows the
    // hex dump is never stored.
    w->text_changed = true;
    script->answers = {QMessageBox::Yes};
    w->StringGrid1Click();
    EXPECT_EQ(*w->catalog()->Catalog(0).text, text);

    // With the hex view off the same bytes are shown as plain characters.
    w->CheckBox2->setChecked(false);
    EXPECT_EQ(w->Memo1->toPlainText(), u"0123456789:;<=>?@"_s);
}

TEST_F(PipelineTest, LeavingChangedTextAsksAndKeepsItOnYes) {
    auto w = openWithTexts({kGood, kGood});
    select(*w, 0, 0);
    w->CheckFileAction->trigger(); // a valid binary form
    w->Memo1->setPlainText(u"N5"_s);
    w->text_changed = true;
    w->project_changed = false;
    // No keeps the editor on entry 0 with its edited text; Yes then stores it, invalidates the
    // binary form, marks the project changed and moves on to row 1.
    script->answers = {QMessageBox::No};
    select(*w, 1, 1);
    const TShownDialog* q = lastShown(TShownDialog::Ask);
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->caption, u"Файл"_s);
    EXPECT_EQ(q->text, u"Текст изменен. Сохранить?"_s);
    EXPECT_EQ(q->buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(q->icon, QMessageBox::Question);
    EXPECT_EQ(w->cur_catalog_entry_num, 0); // No: the editor stays with its entry
    EXPECT_EQ(w->Memo1->toPlainText(), u"N5"_s);

    script->answers = {QMessageBox::Yes};
    select(*w, 0, 0);
    select(*w, 1, 1);
    EXPECT_EQ(*w->catalog()->Catalog(0).text, QStringList{u"N5"_s});
    EXPECT_FALSE(w->catalog()->Catalog(0).file_bin_valid);
    EXPECT_TRUE(w->project_changed);
    EXPECT_EQ(w->cur_catalog_entry_num, 1);
    EXPECT_EQ(w->Memo1->toPlainText(), u"%\nN1 G90 G17\nN2 T1 S1200 M03"_s);
}

TEST_F(PipelineTest, SettingsDialogShowsAndTakesEveryOption) {
    auto w = openWithCatalog();
    ASSERT_EQ(w->DeviceType, dtProg);
    // Initial values are the opposite of what the dialog must give, so a script that never ran
    // fails both checks.
    bool type_enabled_after_untick = true, merge_enabled_after_untick = false;
    script->dialogs = {settings([&](TSettingsForm& f) {
        EXPECT_EQ(f.windowTitle(), u"Настройки проекта"_s);
        EXPECT_TRUE(f.CheckBox1->isChecked());
        EXPECT_EQ(f.CheckBox1->text(), u"Обрабатывать файлы"_s);
        EXPECT_EQ(f.ComboBox1->itemText(1), u"НЦ-31, МС-2109"_s);
        EXPECT_TRUE(f.ComboBox1->isEnabled());
        EXPECT_EQ(f.TrackBar1->value(), 3);
        EXPECT_FALSE(f.TrackBar1->accessibleName().isEmpty());
        // Unticking processing must disable the type box but not the merge option; it is ticked
        // again before the options are set.
        f.CheckBox1->click();
        type_enabled_after_untick = f.ComboBox1->isEnabled();
        merge_enabled_after_untick = f.CheckBoxMerge->isEnabled();
        f.CheckBox1->click();
        f.TrackBar1->setValue(5);
        f.CheckBoxVZ->setChecked(true);
        f.CheckBoxMerge->setChecked(true);
        f.CheckBoxFixProgNum->setChecked(false);
    })};
    w->OptionsAction->trigger();
    EXPECT_FALSE(type_enabled_after_untick);
    EXPECT_TRUE(merge_enabled_after_untick);
    EXPECT_EQ(w->TimeoutFactor, 5);
    // The timeout factor must reach both the window and its device.
    EXPECT_EQ(w->MemDevice->TimeoutFactor(), 5);
    EXPECT_TRUE(w->vz_200);
    EXPECT_TRUE(w->merge_wrd_cmd);
    EXPECT_FALSE(w->fix_prog_num);

    // Cancel changes nothing.
    script->dialogs = {settings([](TSettingsForm& f) { f.TrackBar1->setValue(1); }, true)};
    w->OptionsAction->trigger();
    EXPECT_EQ(w->TimeoutFactor, 5);

    // A network device: the type is locked and the project becomes 2С42.
    w->DeviceType = dtSMP2C42;
    // Set to 1 beforehand so that the 0 forced by the network device shows after the dialog.
    w->processor_type = 1;
    bool locked = false;
    script->dialogs = {settings([&](TSettingsForm& f) { locked = !f.ComboBox1->isEnabled(); })};
    w->OptionsAction->trigger();
    EXPECT_TRUE(locked);
    EXPECT_EQ(w->processor_type, 0);
}

TEST_F(PipelineTest, SwitchingTheProjectTypeReconvertsTheSelectedProgram) {
    auto w = openWithCatalog();
    // An НЦ-31 binary form in a project that is (still) of the 2С42 type.
    w->processor_type = 1;
    addFiles(*w, {writeFile(u"n.txt"_s, "N0 G1 X1\r\n")});
    select(*w, 0, 0);
    w->CheckFileAction->trigger();
    w->processor_type = 0;
    const TDevCatalogEntry e = w->catalog()->Catalog(0);
    ASSERT_TRUE(e.file_bin_valid);
    const QStringList before = *e.text;
    script->dialogs = {settings([](TSettingsForm& f) { f.ComboBox1->setCurrentIndex(1); })};
    w->OptionsAction->trigger();
    EXPECT_EQ(w->processor_type, 1);
    // ReadNC31 gets no output buffer and only reports the size; out is made that size, then
    // CopyConversionResult fills it, so the calls must come in this order.
    int size = 0;
    const QByteArray bytes = programBytes(e);
    ASSERT_TRUE(ReadNC31(reinterpret_cast<const uint8_t*>(bytes.constData()),
                         static_cast<int>(bytes.size()), false, nullptr, size));
    QByteArray out(size, '\0');
    ASSERT_TRUE(CopyConversionResult(reinterpret_cast<uint8_t*>(out.data()), size));
    const QStringList expected = ConversionTextLines(out.constData(), out.size());
    // The expected text must differ from the old one, otherwise a window that rebuilt nothing
    // would still pass.
    EXPECT_NE(expected, before);
    EXPECT_EQ(*w->catalog()->Catalog(0).text, expected);
    EXPECT_EQ(w->Memo1->toPlainText(), expected.join(u'\n'));

    // Changing only an option leaves the editor alone.
    w->Memo1->setPlainText(u"untouched"_s);
    w->text_changed = false;
    script->dialogs = {settings([](TSettingsForm& f) { f.CheckBoxDelSpace->setChecked(false); })};
    w->OptionsAction->trigger();
    EXPECT_EQ(w->Memo1->toPlainText(), u"untouched"_s);
}

} // namespace
