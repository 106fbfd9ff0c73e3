#pragma once
// Component field values as JSON text, through the component's field table: the dump and
// anything else that shows live state use this one conversion.
#include <string>

#include "platform/core/reflect.h"

namespace convoy {

class Component;
class GameObject;

// "Root/Child/Grandchild": names from the scene root down to the object.
std::string objectPath(const GameObject& object);

// Appends the JSON value of field `f` of component `c`:
//   numbers, strings, bools; Vec2/Vec3 as arrays; Quat as its euler angles [x,y,z];
//   Color as [r,g,b,a]; object references as the target's path (null when missing);
//   component references as {"path":..,"component":Type} (null when missing);
//   template references as the template's name (null when unset); bindings as
//   {"call":"Type.Method"[,"arg":..]} (null when empty); enums by name (the number when
//   out of range); lists as arrays of those.
void appendFieldJson(std::string& out, const FieldInfo& f, Component& c);

// The whole component as {"field":value,...} in field-table order.
void appendComponentJson(std::string& out, Component& c);

}  // namespace convoy
