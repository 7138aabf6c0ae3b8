CREATE TABLE phrases (id INTEGER PRIMARY KEY, tabkeys TEXT, phrase TEXT, freq INTEGER, user_freq INTEGER);
CREATE TABLE goucima (zi TEXT PRIMARY KEY, goucima TEXT);
INSERT INTO phrases(tabkeys, phrase, freq) VALUES
 ('a', '工', 2266), ('khlg', '中国', 100), ('khlg', '跨国', 200), ('lgkh', '国中', 10), ('lgk', '国', 5);
