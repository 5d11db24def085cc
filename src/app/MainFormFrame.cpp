// The main window's frame: top tool bar, the catalog panel on the left, the editor panel on
// the right, the splitter between them and the four-panel status bar.

#include "app/MainForm.h"
#include "app/ProgramEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zlv {
namespace {

// This is the catalog panel's starting width. It is passed to setSizes together with
// kPanelMinWidth for the editor panel.
constexpr int kLeftPanelWidth = 441;
constexpr int kPanelMinWidth = 200;
constexpr int kMinHeight = 300;
constexpr int kSplitterWidth = 2;
// There is one width per catalog grid column. The array's length also gives the grid its column
// count, seven here, so adding a width adds a column.
constexpr int kGridColumnWidths[] = {24, 30, 116, 60, 54, 33, 90};
constexpr int kGridRowHeight = 20;
// These are the status bar panel widths, indexed by the panel's position in StatusPanels.
// StatusPanels must not hold more entries than this array has, or the loop reads past it.
constexpr int kStatusPanelWidths[] = {220, 150, 200, 50};

// Each tool bar made here stays where it is laid out: it cannot be dragged or floated, and it
// shows 24-pixel icons without text.
QToolBar* makeToolBar(QWidget* parent, const char* name) {
    auto* bar = new QToolBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(24, 24));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
}

// widgetForAction returns null when the action is not on that bar. In that case nothing is named,
// so this must follow the addAction that puts the action there.
void nameButton(QToolBar* bar, QAction* action, const char* name) {
    if (QWidget* w = bar->widgetForAction(action)) w->setObjectName(QLatin1String(name));
}

} // namespace

// Only widgets are built here; no action is placed on any tool bar yet. FillToolBars does that
// later and also moves CheckBox2 and ComboBox3 into tool bars, so this must run first.
void TZLV_main_form::CreateFrame() {
    setMinimumHeight(kMinHeight);

    // The left panel: device selector, catalog tool bar, catalog grid.
    LeftPanel = new QWidget;
    LeftPanel->setObjectName(QStringLiteral(u"LeftPanel"));
    LeftPanel->setMinimumWidth(kPanelMinWidth);
    ComboBox1 = new QComboBox(LeftPanel);
    ComboBox1->setObjectName(QStringLiteral(u"ComboBox1"));
    ToolBar2 = makeToolBar(LeftPanel, "ToolBar2");
    // The grid starts with one row.
    StringGrid1 = new QTableWidget(1, static_cast<int>(std::size(kGridColumnWidths)), LeftPanel);
    StringGrid1->setObjectName(QStringLiteral(u"StringGrid1"));
    StringGrid1->verticalHeader()->hide();
    // The style's minimum sizes would widen the narrow columns and rows.
    StringGrid1->verticalHeader()->setMinimumSectionSize(1);
    StringGrid1->horizontalHeader()->setMinimumSectionSize(1);
    StringGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    // Rows keep a fixed 20-pixel height, and the operator cannot resize them.
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    for (int c = 0; c < static_cast<int>(std::size(kGridColumnWidths)); ++c)
        StringGrid1->setColumnWidth(c, kGridColumnWidths[c]);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Together with SelectRows, the operator can select a block of adjacent whole rows, but not
    // scattered rows or single cells.
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setWordWrap(false);
    auto* left = new QVBoxLayout(LeftPanel);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(2);
    left->addWidget(ComboBox1);
    left->addWidget(ToolBar2);
    left->addWidget(StringGrid1, 1);

    // The right panel: the editor's two tool bars and its text.
    RightPanel = new QWidget;
    RightPanel->setObjectName(QStringLiteral(u"RightPanel"));
    RightPanel->setMinimumWidth(kPanelMinWidth);
    ToolBar3 = makeToolBar(RightPanel, "ToolBar3");
    ToolBar4 = makeToolBar(RightPanel, "ToolBar4");
    // The check box is created here in the right panel, but ToolBar3 takes it over when
    // FillToolBars adds it.
    CheckBox2 = new QCheckBox(QStringLiteral(u"HEX"), RightPanel);
    CheckBox2->setObjectName(QStringLiteral(u"CheckBox2"));
    ComboBox3 = new QComboBox(RightPanel);
    ComboBox3->setObjectName(QStringLiteral(u"ComboBox3"));
    ComboBox3->setMinimumContentsLength(16);
    ComboBox3->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    Memo1 = new TProgramEditor(RightPanel); // Courier New 8 pt, or the system's fixed face
    Memo1->setObjectName(QStringLiteral(u"Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setReadOnly(true); // no entry is shown yet
    auto* right = new QVBoxLayout(RightPanel);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    right->addWidget(ToolBar3);
    right->addWidget(ToolBar4);
    right->addWidget(Memo1, 1);

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral(u"Splitter1"));
    Splitter1->setHandleWidth(kSplitterWidth);
    // Neither panel can be collapsed to nothing. With kPanelMinWidth on both, each keeps at least
    // 200 pixels.
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(LeftPanel);
    Splitter1->addWidget(RightPanel);
    // Only the editor panel has a stretch factor, so width gained or lost when the window is
    // resized goes to the editor, and the catalog keeps its width.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({kLeftPanelWidth, kPanelMinWidth});
    setCentralWidget(Splitter1);

    ToolBar1 = makeToolBar(this, "ToolBar1");
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral(u"StatusBar1"));
    bar->setSizeGripEnabled(true);
    // The panel count comes from StatusPanels. With four panels, panels 0 to 2 get fixed widths of
    // 220, 150 and 200, and panel 3 gets a 50-pixel minimum with stretch 1.
    for (size_t i = 0; i < StatusPanels.size(); ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral(u"StatusPanel%1").arg(i));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // As on the classic status bar, the last panel reaches the right edge: its width is a
        // minimum, so "Тип проекта: …" is read whole whenever the window leaves room for it.
        const bool last = i + 1 == StatusPanels.size();
        if (last)
            panel->setMinimumWidth(kStatusPanelWidths[i]);
        else
            panel->setFixedWidth(kStatusPanelWidths[i]);
        // Stretch 1 on the last panel alone makes it take all the bar's remaining width.
        bar->addWidget(panel, last ? 1 : 0);
        StatusPanels[i] = panel;
    }

    // The timer gets no interval here; it takes one when it is started.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral(u"Timer1"));
}

// Places the commands on the tool bars; runs once the actions exist.
void TZLV_main_form::FillToolBars() {
    // The order of these calls is the order of the buttons, left to right, with separators between
    // groups.
    ToolBar1->addActions({ProjectNewAction, ProjectOpenAction, ProjectSaveAction});
    ToolBar1->addSeparator();
    ToolBar1->addActions({DeviceRereadAction, DeviceBurnAction});
    ToolBar1->addSeparator();
    ToolBar1->addAction(CheckAllFilesAction);
    ToolBar1->addSeparator();
    ToolBar1->addActions({OptionsAction, DeviceNetworkAction});
    nameButton(ToolBar1, DeviceNetworkAction, "SpeedButton22");

    ToolBar2->addActions({AddNewFileToCatalog, AddFileToCatalog, RemFileFromCatalog,
                          FilePropCatalog, FileUpCatalog, FileDownCatalog});

    ToolBar3->addActions({EditorOpenFileAction, EditorSaveFileAction});
    ToolBar3->addSeparator();
    ToolBar3->addActions({EditorOkAction, EditorCancelAction, CheckFileAction});
    ToolBar3->addSeparator();
    ToolBar3->addActions({EditCopy1, EditCut1, EditPaste1});
    ToolBar3->addSeparator();
    // The tool bar takes ownership of the check box, moving it out of the right panel's layout.
    ToolBar3->addWidget(CheckBox2);

    ToolBar4->addWidget(ComboBox3);
    ToolBar4->addAction(EditorRunAction);
    nameButton(ToolBar4, EditorRunAction, "SpeedButton6");
    ToolBar4->addSeparator();
    ToolBar4->addActions({EditorSearchAction, EditorReplaceAction});
    ToolBar4->addSeparator();
    ToolBar4->addActions({EditorZoomInAction, EditorZoomOutAction});
}

} // namespace zlv
