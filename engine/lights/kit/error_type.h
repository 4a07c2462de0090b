// A maker's own failure type, told apart by callers by its type, with its base's constructors:
//   LUMORA_ERROR_TYPE(RazerIoError, std::runtime_error);
#pragma once

#define LUMORA_ERROR_TYPE(Name, Base) \
  class Name : public Base {          \
    using Inherited = Base;           \
                                      \
   public:                            \
    using Inherited::Inherited;       \
  }
