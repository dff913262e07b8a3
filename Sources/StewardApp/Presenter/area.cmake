# The base of every screen's presenter: the stores it reads (the engine, the
# account and the circle), handed in by the screen's host or a test.
list(APPEND STEWARD_CORE_SOURCES Presenter/Presenter.cpp)
