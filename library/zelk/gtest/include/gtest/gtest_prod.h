#pragma once
/// FRIEND_TEST, as production code includes it without the rest of the front end.

#ifndef FRIEND_TEST
#define FRIEND_TEST(suite, name) friend class suite##_##name##_Test
#endif
