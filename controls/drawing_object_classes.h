// Makes the drawing objects creatable by class name, so that archives can
// load them. Programs call it at start; calling it again is harmless.
#pragma once

void RegisterDrawingObjectClasses();
