#include "ui/noticebar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// White on dark red reads at about 10:1; the button keeps white text on every face (the window's
// own hover colour is too light for it).
const QString NoticeStyle
    = QStringLiteral("QFrame#noticeBar{background:#7a1f1f;border:1px solid #e06666;border-radius:3px;}"
                     "QLabel#noticeText{color:#ffffff;background:transparent;}"
                     "QPushButton#noticeDismiss{color:#ffffff;background:#5a1414;"
                     "border:1px solid #ffffff;border-radius:3px;padding:3px 8px;}"
                     "QPushButton#noticeDismiss:hover{background:#9a2a2a;}"
                     "QPushButton#noticeDismiss:pressed{background:#3d0d0d;}");

} // namespace

NoticeBar::NoticeBar(QWidget* parent)
    : QFrame(parent)
    , m_text(new QLabel(this))
    , m_dismiss(new QPushButton(tr("Dismiss"), this))
{
    setObjectName(QStringLiteral("noticeBar"));
    setStyleSheet(NoticeStyle);
    setAccessibleName(tr("Notice"));
    m_text->setObjectName(QStringLiteral("noticeText"));
    // Long messages wrap rather than widen the window.
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_dismiss->setObjectName(QStringLiteral("noticeDismiss"));
    m_dismiss->setToolTip(tr("Close this notice"));
    // Key presses stay with the window's hotkeys.
    m_dismiss->setFocusPolicy(Qt::NoFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 4, 4);
    row->addWidget(m_text, 1);
    row->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    connect(m_dismiss, &QPushButton::clicked, this, &NoticeBar::dismiss);
    hide();
}

NoticeBar::~NoticeBar() = default;

void NoticeBar::showNotice(const QString& text, int cameraNum)
{
    m_text->setText(text);
    m_cameraNum = cameraNum;
    show();
    emit shown(text);
}

void NoticeBar::dismiss()
{
    hide();
    m_text->clear();
    m_cameraNum = 0;
}

void NoticeBar::dismissFor(int cameraNum)
{
    if (cameraNum != 0 && cameraNum == m_cameraNum)
        dismiss();
}

QString NoticeBar::text() const { return m_text->text(); }
