/*
 * Answers list-view messages on a scrolling Qt widget. Handle is the entry point: it decodes a
 * message, changes the rows and asks for a repaint or a new scroll range. WM_PAINT runs Paint,
 * which clears the window's surface, sends the parent custom-draw notifications and draws the rows
 * in view unless told to skip them. The scroll bar counts rows, not pixels, so ItemRect and ItemAt
 * both convert through its value and RowHeight. Selection and focus are bits in each row's state,
 * changed through SetState.
 */
#include "platform/ui/list_view_widget.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

#include "platform/gdi/sys_colors.h"
#include "platform/ui/paint.h"
#include "platform/ui/window_record.h"

namespace {


// Copies at most size - 1 bytes and then terminates: "Hello" into a buffer of 4 gives "Hel". A
// null buffer or a size below 1 is left alone.
void CopyOut(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return;
  const std::size_t n = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

ListViewWidget::ListViewWidget(HWND hwnd, QWidget* parent) : QAbstractScrollArea(parent), hwnd_(hwnd) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(1);
}

// The taller of the picture and a text line with 2 spare pixels: a 16-pixel picture beside a
// 13-pixel font gives max(16, 15) = 16. Scrolling, hit testing and drawing must all use this one
// value to agree.
int ListViewWidget::RowHeight() const {
  const int text = fontMetrics().height() + 2;
  return smallImages_ ? std::max(smallImages_->cy, text) : text;
}

int ListViewWidget::IconWidth() const { return smallImages_ ? smallImages_->cx : 0; }

// The rectangle is relative to the visible area, so rows scrolled off the top get a negative top.
// With rows of 16 pixels and a scroll value of 3, row 5 starts at 80 - 48 = 32. A code other than
// icon or label yields the whole row.
RECT ListViewWidget::ItemRect(int i, int code) const {
  const int top = i * RowHeight() - verticalScrollBar()->value() * RowHeight();
  // Never narrower than the picture, so the label's width cannot turn negative while the column is
  // still unset.
  const int right = std::max(columnWidth_, IconWidth());
  RECT r{0, top, right, top + RowHeight()};
  if (code == LVIR_ICON) r.right = IconWidth();
  if (code == LVIR_LABEL) r.left = IconWidth();
  return r;
}

// The sign of y is tested separately because integer division rounds toward zero: -5 / 16 is 0 and
// would hit the first visible row.
int ListViewWidget::ItemAt(int y) const {
  const int i = y / RowHeight() + verticalScrollBar()->value();
  return y >= 0 && Valid(i) ? i : -1;
}

void ListViewWidget::UpdateScrollRange() {
  // At least one row counts as visible, even in a very low window. Ten rows with four visible give
  // a range of 0 to 6, so the last position still fills the page.
  const int visible = std::max(viewport()->height() / RowHeight(), 1);
  verticalScrollBar()->setRange(0, std::max(static_cast<int>(items_.size()) - visible, 0));
  verticalScrollBar()->setPageStep(visible);
  viewport()->update();
}

// The scroll distances are in rows and Paint starts from the bar's value, so a full repaint
// replaces any shifting of pixels.
void ListViewWidget::scrollContentsBy(int, int) { viewport()->update(); }

void ListViewWidget::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollRange();
}

// Replaces the bits in mask with those of state, for row i or for every row when i is -1. Bits
// outside mask keep their value in the target rows.
void ListViewWidget::SetState(int i, UINT state, UINT mask) {
  WindowRecord* r = WindowRecord::Find(hwnd_);
  const bool single = r && (r->style & LVS_SINGLESEL);
  for (int k = 0; k < static_cast<int>(items_.size()); ++k) {
    Item& item = items_[static_cast<std::size_t>(k)];
    if (i == -1 || k == i) {
      // With mask and state both LVIS_SELECTED the bit is set; with state 0 it is cleared.
      item.state = (item.state & ~mask) | (state & mask);
    } else {
      // One focused row; one selected row in single selection.
      if ((mask & state & LVIS_FOCUSED)) item.state &= ~LVIS_FOCUSED;
      // The test holds only when the bit is being turned on, so deselecting one row leaves the
      // others as they are.
      if (single && (mask & state & LVIS_SELECTED)) item.state &= ~LVIS_SELECTED;
    }
  }
  viewport()->update();
}

// The index is not checked here; Handle tests it before calling.
void ListViewWidget::GetItem(LVITEM& item) const {
  const Item& it = items_[static_cast<std::size_t>(item.iItem)];
  if (item.mask & LVIF_TEXT) CopyOut(it.text, item.pszText, item.cchTextMax);
  if (item.mask & LVIF_IMAGE) item.iImage = it.image;
  if (item.mask & LVIF_STATE) item.state = it.state & item.stateMask;
  if (item.mask & LVIF_PARAM) item.lParam = it.param;
}

void ListViewWidget::SetItem(const LVITEM& item) {
  Item& it = items_[static_cast<std::size_t>(item.iItem)];
  if (item.mask & LVIF_TEXT) it.text = item.pszText ? item.pszText : "";
  if (item.mask & LVIF_IMAGE) it.image = item.iImage;
  if (item.mask & LVIF_PARAM) it.param = item.lParam;
  // Going through SetState keeps the single-selection and single-focus rules, which a plain
  // assignment would bypass.
  if (item.mask & LVIF_STATE) SetState(item.iItem, item.state, item.stateMask);
  viewport()->update();
}

// Searches after start, so -1 begins at row 0. With both flags a row must be selected and focused;
// with neither, the next row qualifies. Returns -1 at the end.
int ListViewWidget::NextItem(int start, UINT flags) const {
  for (int i = start + 1; i < static_cast<int>(items_.size()); ++i) {
    const UINT state = items_[static_cast<std::size_t>(i)].state;
    if (((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) || ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)))
      continue;
    return i;
  }
  return -1;
}

void ListViewWidget::Select(int i) {
  if (Valid(i)) {
    SetState(i, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  } else {
    // An invalid row, such as a click below the last one, clears the selection but keeps the focus
    // bit, so the arrow keys continue from the old row.
    SetState(-1, 0, LVIS_SELECTED);
  }
}

bool ListViewWidget::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The signed cast brings back -1, which stands for all rows in LVM_SETITEMSTATE and for the
  // start of the search in LVM_GETNEXTITEM.
  const int i = static_cast<int>(static_cast<std::intptr_t>(wParam));
  *result = 0;
  switch (message) {
    case LVM_GETITEMCOUNT: *result = static_cast<LRESULT>(items_.size()); return true;
    case LVM_INSERTITEM: {
      auto* item = reinterpret_cast<LVITEM*>(lParam);
      // An index past the end appends: 1000 in a list of 3 rows inserts at 3, and 3 is returned.
      const int at = std::clamp(item->iItem, 0, static_cast<int>(items_.size()));
      items_.insert(items_.begin() + at, Item{});
      // SetItem needs the index where the row really landed; the copy keeps the caller's record
      // unchanged.
      LVITEM copy = *item;
      copy.iItem = at;
      SetItem(copy);
      UpdateScrollRange();
      *result = at;
      return true;
    }
    case LVM_DELETEITEM:
      if (!Valid(i)) {
        *result = FALSE;
        return true;
      }
      items_.erase(items_.begin() + i);
      if (hotItem_ == i) hotItem_ = -1;
      UpdateScrollRange();
      *result = TRUE;
      return true;
    case LVM_DELETEALLITEMS:
      items_.clear();
      hotItem_ = -1;
      UpdateScrollRange();
      *result = TRUE;
      return true;
    case LVM_GETITEM:
    case LVM_SETITEM: {
      auto* item = reinterpret_cast<LVITEM*>(lParam);
      if (!item || !Valid(item->iItem)) {
        *result = FALSE;
        return true;
      }
      if (message == LVM_GETITEM) {
        GetItem(*item);
      } else {
        SetItem(*item);
      }
      *result = TRUE;
      return true;
    }
    // Here the row comes from wParam, and iItem in the record is not read.
    case LVM_GETITEMTEXT:
    case LVM_SETITEMTEXT: {
      auto* item = reinterpret_cast<LVITEM*>(lParam);
      if (!item || !Valid(i)) return true;
      std::string& text = items_[static_cast<std::size_t>(i)].text;
      if (message == LVM_SETITEMTEXT) {
        text = item->pszText ? item->pszText : "";
        viewport()->update();
        *result = TRUE;
      } else {
        CopyOut(text, item->pszText, item->cchTextMax);
        *result = static_cast<LRESULT>(std::min<std::size_t>(text.size(), std::max(item->cchTextMax - 1, 0)));
      }
      return true;
    }
    case LVM_SETITEMSTATE: {
      auto* item = reinterpret_cast<LVITEM*>(lParam);
      if (item && (i == -1 || Valid(i))) SetState(i, item->state, item->stateMask);
      *result = TRUE;
      return true;
    }
    case LVM_GETITEMSTATE:
      *result = Valid(i) ? items_[static_cast<std::size_t>(i)].state & static_cast<UINT>(lParam) : 0;
      return true;
    case LVM_GETNEXTITEM: *result = NextItem(i, static_cast<UINT>(lParam)); return true;
    case LVM_GETITEMRECT: {
      // On entry the left field carries the code of the part wanted; it is read before the
      // rectangle is overwritten.
      auto* rect = reinterpret_cast<RECT*>(lParam);
      if (!rect || !Valid(i)) {
        *result = FALSE;
        return true;
      }
      *rect = ItemRect(i, rect->left);
      *result = TRUE;
      return true;
    }
    case LVM_ENSUREVISIBLE:
      if (Valid(i)) {
        const int visible = std::max(viewport()->height() / RowHeight(), 1);
        QScrollBar* bar = verticalScrollBar();
        // Scrolls no further than needed. With four visible rows and a value of 0, row 6 sets the
        // value to 3, which shows rows 3 to 6.
        if (i < bar->value()) bar->setValue(i);
        if (i >= bar->value() + visible) bar->setValue(i - visible + 1);
      }
      *result = TRUE;
      return true;
    case LVM_INSERTCOLUMN: {
      auto* column = reinterpret_cast<LVCOLUMN*>(lParam);
      if (column && (column->mask & LVCF_WIDTH)) columnWidth_ = column->cx;
      *result = 0;
      return true;
    }
    case LVM_SETCOLUMNWIDTH:
      columnWidth_ = static_cast<int>(lParam);
      viewport()->update();
      *result = TRUE;
      return true;
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      // A zero wParam means that all the style bits are replaced.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      *result = extendedStyle_;
      extendedStyle_ = (extendedStyle_ & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return true;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: *result = extendedStyle_; return true;
    case LVM_SETIMAGELIST:
      *result = reinterpret_cast<LRESULT>(smallImages_);
      // Only the pointer is kept, so the image list must outlive its use here. A new picture
      // height can change RowHeight, which is why the scroll range is recomputed.
      if (wParam == LVSIL_SMALL) smallImages_ = reinterpret_cast<HIMAGELIST>(lParam);
      UpdateScrollRange();
      return true;
    case LVM_SETHOTITEM:
      *result = hotItem_;
      hotItem_ = i;
      return true;
    case LVM_GETHOTITEM: *result = hotItem_; return true;
    case WM_LBUTTONDOWN: {
      // The selection changes before the parent hears of the click, so its NM_CLICK handler sees
      // the new state.
      Select(ItemAt(GET_Y_LPARAM(lParam)));
      NMHDR header{hwnd_, static_cast<UINT_PTR>(WindowRecord::Find(hwnd_)->id), NM_CLICK};
      SendMessage(WindowRecord::Find(hwnd_)->parent, WM_NOTIFY, header.idFrom, reinterpret_cast<LPARAM>(&header));
      return true;
    }
    case WM_KEYDOWN: {
      // Without a focused row current is -1: Down then selects row 0 and Up does nothing. Both
      // keys count as handled even at the ends of the list.
      const int current = NextItem(-1, LVNI_FOCUSED);
      if (wParam == VK_UP && current > 0) Select(current - 1);
      if (wParam == VK_DOWN && current + 1 < static_cast<int>(items_.size())) Select(current + 1);
      return wParam == VK_UP || wParam == VK_DOWN;
    }
    case WM_PAINT: Paint(); return true;
    default: return false;
  }
}

void ListViewWidget::DrawItemDefault(PixelSurface& surface, int i) {
  const Item& item = items_[static_cast<std::size_t>(i)];
  const RECT icon = ItemRect(i, LVIR_ICON);
  const RECT label = ItemRect(i, LVIR_LABEL);
  if (smallImages_) ImageList_DrawToSurface(smallImages_, item.image, surface, icon.left, icon.top, ILD_TRANSPARENT);
  // The QImage wraps the surface's own memory without copying, so the painter writes straight into
  // the surface, over the picture drawn just before.
  QImage image(reinterpret_cast<uchar*>(surface.pixels.data()), surface.width, surface.height,
               surface.width * 4, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setFont(font());
  // The highlight shows only while the list has the keyboard focus; the selected bit itself stays
  // set.
  const bool selected = (item.state & LVIS_SELECTED) && hasFocus();
  const QRect area(label.left, label.top, label.right - label.left, label.bottom - label.top);
  if (selected) painter.fillRect(area, QColor::fromRgb(PixelOf(GetSysColor(COLOR_HIGHLIGHT))));
  painter.setPen(QColor::fromRgb(PixelOf(GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT))));
  painter.drawText(area.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   QString::fromStdString(item.text));
}

namespace {

// The custom-draw notifications of one paint, over one context.
class CustomDraw {
 public:
  // The context draws into the surface being painted, so what the parent draws and the default
  // drawing end up in the same pixels.
  CustomDraw(WindowRecord& list, PixelSurface& surface) : list_(list), hdc_(CreateSurfaceDC(&surface)) {
    SelectObject(hdc_, WindowFont(list.handle));
  }
  ~CustomDraw() { DeleteDC(hdc_); }
  // A copy would delete the same context twice.
  CustomDraw(const CustomDraw&) = delete;
  CustomDraw& operator=(const CustomDraw&) = delete;

  // Sends one drawing stage to the parent and returns its CDRF answer. The record lives on the
  // stack, so it is valid only during the call.
  LRESULT Notify(DWORD stage, DWORD_PTR item, const RECT& rect, UINT state, LPARAM param) {
    NMLVCUSTOMDRAW draw;
    draw.nmcd.hdr = {list_.handle, static_cast<UINT_PTR>(list_.id), NM_CUSTOMDRAW};
    draw.nmcd.dwDrawStage = stage;
    draw.nmcd.hdc = hdc_;
    draw.nmcd.rc = rect;
    draw.nmcd.dwItemSpec = item;
    draw.nmcd.uItemState = state;
    draw.nmcd.lItemlParam = param;
    draw.clrText = RGB(0, 0, 0);
    draw.clrTextBk = RGB(255, 255, 255);
    return SendMessage(list_.parent, WM_NOTIFY, static_cast<WPARAM>(list_.id), reinterpret_cast<LPARAM>(&draw));
  }

 private:
  WindowRecord& list_;
  HDC hdc_;
};

}  // namespace

void ListViewWidget::Paint() {
  WindowRecord* r = WindowRecord::Find(hwnd_);
  if (!r) return;
  PixelSurface& surface = r->SizedSurface();
  std::fill(surface.pixels.begin(), surface.pixels.end(), PixelOf(GetSysColor(COLOR_WINDOW)));
  CustomDraw draw(*r, surface);
  const LRESULT whole = draw.Notify(CDDS_PREPAINT, 0, {0, 0, surface.width, surface.height}, 0, 0);
  if (whole & CDRF_SKIPDEFAULT) return;
  for (int i = verticalScrollBar()->value(); Valid(i); ++i) {
    const RECT bounds = ItemRect(i, LVIR_BOUNDS);
    // A row that starts above the bottom edge is still drawn, even if it is partly cut off.
    if (bounds.top >= surface.height) break;
    const Item& item = items_[static_cast<std::size_t>(i)];
    UINT state = 0;
    if (item.state & LVIS_SELECTED) state |= CDIS_SELECTED;
    if (item.state & LVIS_FOCUSED) state |= CDIS_FOCUS;
    // Rows are announced one by one only if the parent asked for it in its answer to the first
    // stage; otherwise they are drawn the default way.
    const LRESULT answer = (whole & CDRF_NOTIFYITEMDRAW)
                               ? draw.Notify(CDDS_ITEMPREPAINT, static_cast<DWORD_PTR>(i), bounds, state, item.param)
                               : CDRF_DODEFAULT;
    if (!WindowRecord::Find(hwnd_)) return;
    if (!(answer & CDRF_SKIPDEFAULT)) DrawItemDefault(surface, i);
  }
}
