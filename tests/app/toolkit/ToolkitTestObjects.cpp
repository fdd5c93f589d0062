/*
 * Registers the two test model classes with the object system by binding property names to
 * members, so a value can be reached by its string name, and gives each new shape a style of its
 * own.
 */
#include "ToolkitTestObjects.h"

namespace ToolkitTest {
const ECClassInfo& TestStyle::staticClassInfo() {
  // The static local runs the builder on the first call only; later calls return the same
  // description.
  static const ECClassInfo* info = ECClassBuilder<TestStyle>("ToolkitTestStyle", &ECObject::staticClassInfo())
                                       .factory([] { return std::make_shared<TestStyle>(); })
                                       .field("opacity", &TestStyle::opacity, {.minValue = 0.0, .maxValue = 1.0})
                                       .build();
  return *info;
}

// A new shape already has a style, so styleObject() finds one without any setup. The references
// related, assignedLabel and colorHandle start null.
TestShape::TestShape() : style(std::make_shared<TestStyle>()) {}

const ECClassInfo& TestShape::staticClassInfo() {
  // The style is flagged as owned, in line with the constructor making one per shape; the other
  // three object references are flagged as shared and are set from outside.
  static const ECClassInfo* info =
      ECClassBuilder<TestShape>("ToolkitTestShape", &ECObject::staticClassInfo())
          .factory([] { return std::make_shared<TestShape>(); })
          .field("opacity", &TestShape::opacity, {.minValue = 0.0, .maxValue = 1.0})
          .field("rotation", &TestShape::rotation)
          .field("duration", &TestShape::duration)
          .field("mode", &TestShape::mode)
          .field("locked", &TestShape::locked)
          .field("editable", &TestShape::editable)
          .field("userName", &TestShape::userName)
          .field("displayName", &TestShape::displayName)
          .field("text", &TestShape::text)
          .field("position", &TestShape::position)
          .field("size", &TestShape::size)
          .field("frame", &TestShape::frame)
          .field("vector", &TestShape::vector)
          .field("normal", &TestShape::normal)
          .field("color", &TestShape::color)
          .field("style", &TestShape::style, {.flags = ECPropertyStandard | ECPropertyOwned})
          .field("related", &TestShape::related, {.flags = ECPropertyStandard | ECPropertyShared})
          .field("assignedLabel", &TestShape::assignedLabel, {.flags = ECPropertyStandard | ECPropertyShared})
          .field("colorHandle", &TestShape::colorHandle, {.flags = ECPropertyStandard | ECPropertyShared})
          .build();
  return *info;
}
}  // namespace ToolkitTest
