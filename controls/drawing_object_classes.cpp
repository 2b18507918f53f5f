/*
 * Registers the base object and four drawing object classes with AfxClassInit; a new kind of
 * stored object belongs in this list too.
 */
#include "controls/drawing_object_classes.h"

#include "controls/image_object.h"
#include "controls/text_object.h"
#include "controls/thumbnail_object.h"
#include "controls/vector_image.h"

void RegisterDrawingObjectClasses() {
  for (const CRuntimeClass* c : {&CMyBaseObject::classCMyBaseObject, &CImage::classCImage, &CText::classCText,
                                 &CThumbNailObj::classCThumbNailObj, &CVectorImage::classCVectorImage})
    AfxClassInit(c);
}
