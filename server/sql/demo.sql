-- The fixed rows of a demo account set. Customers, products, announcements,
-- receipts and passwords are added by the server (DemoData.cpp), which knows
-- today's date and makes the mnemonic codes and amounts.

INSERT INTO aa_department (departmentid, name, namecode, controller, billmark, remark, useflag) VALUES
  (1, '管理部', 'GLB', '王五', 'GL', '', 0),
  (2, '销售部', 'XSB', '张三', 'XS', '', 0),
  (3, '财务部', 'CWB', '李四', 'CW', '', 0),
  (4, '行政部', 'XZB', '', 'XZ', '已合并', 1);

INSERT INTO aa_staff (staffid, tablecode, name, namecode, phone, sex, departmentid, entrydate, useflag, loginflag_p,
                      loginflag_m, gly_flag, zg_flag, kj_flag, sk_flag, ywy_flag, idlemin, printwayid, startdate) VALUES
  (1, 'YG0001', '管理员', 'GLY', '13800000001', '男', 1, '2020-01-01', 0, 1, 0, 1, 0, 0, 0, 0, 0, NULL, '2020-01-01'),
  (2, 'YG0002', '张三', 'ZS', '13800000002', '男', 2, '2021-03-15', 0, 1, 0, 0, 0, 0, 1, 1, 30, 1, '2021-03-15'),
  (3, 'YG0003', '李四', 'LS', '13800000003', '女', 3, '2021-06-01', 0, 0, 0, 0, 0, 1, 1, 0, 0, NULL, '2021-06-01'),
  (4, 'YG0004', '王五', 'WW', '13800000004', '男', 1, '2019-09-09', 0, 0, 0, 0, 1, 0, 0, 0, 0, NULL, '2019-09-09'),
  (5, 'YG0005', '赵六', 'ZL', '13800000005', '女', 2, '2022-02-20', 0, 0, 0, 0, 0, 0, 0, 1, 0, NULL, '2022-02-20');

-- 张三's rights: issue, change and print receipts, browse the bill query,
-- customers and products, add customers.
INSERT INTO xt_authoritydetail (staffid, tablecode) VALUES
  (2, '0101302'), (2, '0101303'), (2, '0101304'), (2, '0101311'), (2, '0101402'), (2, '0101403'),
  (2, '0101502'), (2, '0101511'), (2, '0100602'), (2, '0100603'), (2, '0100902'), (2, '0102203');

INSERT INTO aa_unit (name, namecode, defaultflag, useflag) VALUES
  ('个', 'G', 1, 0), ('件', 'J', 0, 0), ('套', 'T', 0, 0), ('次', 'C', 0, 0), ('月', 'Y', 0, 0), ('年', 'N', 0, 0);
INSERT INTO aa_texture (name, namecode, defaultflag, useflag) VALUES
  ('不锈钢', 'BXG', 0, 0), ('塑料', 'SL', 0, 0), ('实木', 'SM', 0, 0);
INSERT INTO aa_parea (name, namecode, defaultflag, useflag) VALUES
  ('北京', 'BJ', 0, 0), ('上海', 'SH', 0, 0), ('广州', 'GZ', 0, 0), ('深圳', 'SZ', 0, 0);
INSERT INTO aa_brand (name, namecode, defaultflag, useflag) VALUES
  ('华光', 'HG', 0, 0), ('东方', 'DF', 0, 0), ('长城', 'CC', 0, 0);
INSERT INTO aa_color (name, namecode, defaultflag, useflag) VALUES
  ('红色', 'HS', 0, 0), ('白色', 'BS', 0, 0), ('黑色', 'HS', 0, 0), ('蓝色', 'LS', 0, 0);
INSERT INTO aa_chargetype (name, namecode, defaultflag, useflag) VALUES
  ('现金', 'XJ', 1, 0), ('微信', 'WX', 0, 0), ('支付宝', 'ZFB', 0, 0), ('银行转账', 'YHZZ', 0, 0);
INSERT INTO aa_printway (printwayid, name, namecode, defaultflag, useflag) VALUES
  (1, '前台打印机', 'QTDYJ', 1, 0), (2, '财务打印机', 'CWDYJ', 0, 0);
INSERT INTO aa_remark (name, namecode, defaultflag, useflag, typeflag) VALUES
  ('请妥善保管本收据', 'QTSBGBSJ', 1, 0, 0), ('本收据盖章后有效', 'BSJGZHYX', 0, 0, 0),
  ('已付清', 'YFQ', 1, 0, 1), ('预付款', 'YFK', 0, 0, 1), ('押金', 'YJ', 0, 0, 1);
INSERT INTO aa_userdef (name, namecode, defaultflag, useflag, typeflag) VALUES
  ('一期项目', 'YQXM', 1, 0, 0), ('二期项目', 'EQXM', 0, 0, 0),
  ('A栋', 'AD', 1, 0, 1), ('B栋', 'BD', 0, 0, 1),
  ('上半年', 'SBN', 1, 0, 2), ('下半年', 'XBN', 0, 0, 2);
INSERT INTO aa_chargemodal (chargemodalid, name, namecode, defaultflag, useflag) VALUES
  (1, '物业费模板', 'WYFMB', 1, 0), (2, '办公用品模板', 'BGYPMB', 0, 0);

INSERT INTO aa_goodstype (goodstypeid, parentid, name, namecode, levelcode, tablecode) VALUES
  (1, -1, '服务类', 'FWL', '0001', '01'),
  (2, 1, '物业服务', 'WYFW', '00010001', '0101'),
  (3, 1, '维修服务', 'WXFW', '00010002', '0102'),
  (4, -1, '商品类', 'SPL', '0002', '02'),
  (5, 4, '办公用品', 'BGYP', '00020001', '0201'),
  (6, 4, '日用百货', 'RYBH', '00020002', '0202');

INSERT INTO aa_companytype (companytypeid, parentid, name, namecode, levelcode, tablecode) VALUES
  (1, -1, '企业客户', 'QYKH', '0001', '01'),
  (2, 1, '长期合作', 'CQHZ', '00010001', '0101'),
  (3, -1, '个人客户', 'GRKH', '0002', '02'),
  (4, 3, '业主', 'YZ', '00020001', '0201');

-- The demo company's shared templates; their files are written into the
-- template store with the demo data. Names made by the server carry a "-" part
-- that no client gives its own templates.
INSERT INTO xt_printcfg (stylename, DefaultName, MydefineName, PrintFile, curno, flag1, flag2, qty, defaultstyle,
                         remark, postop, postaccountid, postdatetime) VALUES
  ('标准样式', '有明细收据', '收据', 'ss_receipt_y1-demo.fr3', 1, 0, 0, 2, 1, '标准样式', '管理员', 1, '2023-09-01 10:00:00'),
  ('标准样式', '无明细收据', '收据', 'ss_receipt_n1-demo.fr3', 1, 0, 1, 2, 1, '标准样式', '管理员', 1, '2023-09-01 10:00:00');

INSERT INTO oa_note (title, content, opdate, opid, flag, updatetime, updateopid) VALUES
  ('月底对账', '每月最后一个工作日与财务部对账。', '2023-09-01 09:00:00', 1, 0, '2023-09-01 09:00:00', 1),
  ('个人备忘', '给长期合作客户准备新年贺卡。', '2023-09-02 09:00:00', 2, 1, '2023-09-02 09:00:00', 2);
