/*
 * Draws a thumbnail by moving its parts to fixed offsets from its own position on every draw,
 * picture first, so that frame and caption paint over it.
 */
#include "controls/thumbnail_object.h"

namespace {

constexpr int kPictureLeft = 9;
constexpr int kPictureTop = 7;
constexpr int kCaptionTop = 82;
constexpr int kCaptionHeight = 20;

void MoveTo(CMyBaseObject& part, int x, int y) {
  part.m_x = x;
  part.m_y = y;
}

}  // namespace

const CRuntimeClass CThumbNailObj::classCThumbNailObj{
    "CThumbNailObj", 60, 0, [] { return static_cast<CObject*>(new CThumbNailObj); }, &CObject::classCObject};

CThumbNailObj::~CThumbNailObj() { delete m_caption; }

void CThumbNailObj::Draw(HDC dc, int dx, int dy) {
  // The owner's pointer is read anew each time, so a picture swapped or cleared between draws is
  // followed.
  if (m_picture && *m_picture) {
    MoveTo(**m_picture, m_x + kPictureLeft, m_y + kPictureTop);
    (*m_picture)->Draw(dc, dx, dy);
  }
  if (m_frame) {
    MoveTo(*m_frame, m_x, m_y);
    m_frame->Draw(dc, dx, dy);
  }
  if (m_caption) {
    MoveTo(*m_caption, m_x, m_y + kCaptionTop);
    m_caption->m_width = m_width;
    m_caption->m_height = kCaptionHeight;
    m_caption->Draw(dc, dx, dy);
  }
}
