// The tests reach the table reordering tool (tools/table-order) under
// test_support's names, like the rest of their support.
#ifndef ROMWELD_TESTS_SUPPORT_TABLE_ORDER_H
#define ROMWELD_TESTS_SUPPORT_TABLE_ORDER_H

#include "table-order/table_order.h"

namespace test_support {

using image_tools::reorder_tables;
using image_tools::table_order;

}  // namespace test_support

#endif
