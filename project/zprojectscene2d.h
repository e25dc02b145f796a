#pragma once
// zProjectScene2D: what a project needs of a 2D interface scene.
//
// The window system provides the real 2D scene; it plugs into projects by
// installing a factory (zProject::SetScene2DFactory) that wraps one of its
// scenes in this interface. Without a factory, declarations of type 2D can
// be read, written and listed but not instantiated.

#include "framework/data_structure/zstring.h"

class Korvane;
class zScriptMaster;
class zScriptObject;

class zProjectScene2D {
 public:
  virtual ~zProjectScene2D() = default;

  // Reads the scene from the file named by the declaration's URI.
  virtual bool FromFile(const zString& uri) = 0;
  // The scene's set-up, then its activation step (run once after reading).
  virtual void Setup() = 0;
  virtual void Activate() = 0;
  // The per-frame update-and-draw; no_script: no script callbacks.
  virtual void UpdateAndDraw(bool no_script) = 0;
  // Resets the view transform to identity and sets its translation, in
  // fractions of the scene's size.
  virtual void SetViewTranslation(float x, float y) = 0;
  // Size of the scene in pixels (0 when unknown).
  virtual float Width() const = 0;
  virtual float Height() const = 0;
  // The scene script's instance (a null object when it has none).
  virtual const zScriptObject* ScriptInstance() const = 0;
  // The object scripts see for this scene (a Window System handle).
  virtual void* HandleObject() = 0;
};

using zProjectScene2DFactory = zProjectScene2D* (*)(Korvane* engine, zScriptMaster* master);
