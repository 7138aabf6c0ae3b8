CREATE TABLE phrases (id INTEGER PRIMARY KEY, tabkeys TEXT, phrase TEXT, freq INTEGER, user_freq INTEGER);
CREATE TABLE goucima (zi TEXT PRIMARY KEY, goucima TEXT);
INSERT INTO phrases(tabkeys, phrase, freq) VALUES
 ('a', '工', 99454797), ('aaaa', '工', 1000), ('khlg', '中国', 5000000), ('khlg', '跑车', 1000),
 ('k', '口', 9000), ('khk', '中', 700000), ('khkd', '中', 50), ('lg', '国', 600000),
 ('lgyi', '国', 100), ('zzts', '§', 1), ('kh', '㖞', 7), ('ab', '中', 3);
INSERT INTO goucima VALUES ('工', 'aaaa'), ('中', 'khk'), ('国', 'lgyi'), ('㖞', 'khkw');
