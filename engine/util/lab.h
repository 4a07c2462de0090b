// A colour in CIE L*a*b* (D65 white), where distances follow perceived difference.
#pragma once

#include <iosfwd>
#include <string>

namespace lumora::util {

struct Lab {
  double L = 0;
  double A = 0;
  double B = 0;

  // Component-wise; two NaN components count as equal, as for LinearRgb.
  friend bool operator==(const Lab& a, const Lab& b);

  // "Lab { L = 100, A = 0, B = 0 }".
  std::string ToString() const;
};

std::ostream& operator<<(std::ostream& out, const Lab& colour);

}  // namespace lumora::util
